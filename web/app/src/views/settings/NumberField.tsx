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

// The stepper keeps to min and max; typed numbers are taken as typed.
export function NumberField({ label, value, min, max, fallback, onChange, className }: NumberFieldProps) {
  return (
    <Input
      type="number"
      aria-label={label}
      min={min}
      max={max}
      value={value}
      onChange={(event) => onChange(readWholeNumber(event.target.value, fallback))}
      className={cn("h-9", className)}
    />
  );
}
