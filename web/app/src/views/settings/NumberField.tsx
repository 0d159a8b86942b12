import { useState } from "react";
import { Input } from "../../components/ui/input";
import { cn } from "../../lib/cn";
import { readWholeNumber } from "./readWholeNumber";

interface NumberFieldProps {
  label: string;
  value: number;
  min: number;
  max: number;
  fallback: number;
  onChange: (value: number) => void;
  className?: string;
}

// The stepper keeps to min and max; typed numbers are taken as typed. While the
// field is edited it shows what was typed ("-" on the way to "-5"), and the copy
// gets the reading of it; leaving the field shows that reading.
export function NumberField({ label, value, min, max, fallback, onChange, className }: NumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <Input
      type="number"
      aria-label={label}
      min={min}
      max={max}
      value={draft ?? value}
      onChange={(event) => {
        setDraft(event.target.value);
        onChange(readWholeNumber(event.target.value, fallback));
      }}
      onBlur={() => setDraft(null)}
      className={cn("h-9", className)}
    />
  );
}
