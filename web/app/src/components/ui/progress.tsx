import * as ProgressPrimitive from "@radix-ui/react-progress";
import type { ComponentProps } from "react";
import { cn } from "../../lib/cn";

// `value` is a percentage; without one the track stays empty. The fill is as wide as
// the value, rounded itself and never animated: a list of bars that moved on every
// event would repaint, and clip, the whole list on every frame.
export function Progress({ className, value, ...props }: ComponentProps<typeof ProgressPrimitive.Root>) {
  const percent = Math.min(100, Math.max(0, value ?? 0));
  return (
    <ProgressPrimitive.Root value={value} className={cn("relative h-2 w-full rounded-full bg-ink-800", className)} {...props}>
      <ProgressPrimitive.Indicator className="h-full rounded-full bg-action" style={{ width: `${percent}%` }} />
    </ProgressPrimitive.Root>
  );
}
