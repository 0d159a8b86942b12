import type { ComponentProps, ReactNode } from "react";
import type { LucideIcon } from "../../components/icons";
import { cn } from "../../lib/cn";

export type SectionColour = "signal" | "brand" | "assistant" | "highlight" | "warning";

const tiles: Record<SectionColour, string> = {
  signal: "bg-signal-100 text-signal-600",
  brand: "bg-brand-100 text-brand-600",
  assistant: "bg-assistant-100 text-assistant-600",
  highlight: "bg-highlight-100 text-highlight-600",
  warning: "bg-warning-100 text-warning-600",
};

interface SettingsSectionProps {
  icon: LucideIcon;
  colour: SectionColour;
  title: string;
  description: string;
  children: ReactNode;
}

// A heading row with the section's icon tile, then its cards.
export function SettingsSection({ icon: Icon, colour, title, description, children }: SettingsSectionProps) {
  return (
    <section aria-label={title} className="space-y-3">
      <div className="flex items-center gap-3">
        <div className={cn("flex h-8 w-8 shrink-0 items-center justify-center rounded-lg", tiles[colour])}>
          <Icon className="h-4 w-4" />
        </div>
        <div>
          <h2 className="text-[15px] font-semibold text-ink-900">{title}</h2>
          <p className="text-xs text-ink-500">{description}</p>
        </div>
      </div>
      {children}
    </section>
  );
}

// A white card whose rows are divided by thin lines.
export function SettingsCard({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      className={cn("divide-y divide-ink-100 overflow-hidden rounded-xl border border-ink-200 bg-surface shadow-sm", className)}
      {...props}
    />
  );
}
