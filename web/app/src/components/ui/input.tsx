import type { ComponentProps } from "react";
import { cn } from "../../lib/cn";

const fieldLook =
  "block w-full rounded-lg border border-ink-200 bg-surface px-4 text-sm transition-all duration-200 " +
  "placeholder:text-ink-400 focus:border-action focus:outline-none focus:ring-2 focus:ring-action/20 " +
  "disabled:cursor-not-allowed disabled:opacity-50";

export function Input({ className, type, ...props }: ComponentProps<"input">) {
  return (
    <input
      type={type}
      className={cn(
        fieldLook,
        "h-10 py-2 file:border-0 file:bg-transparent file:text-sm file:font-medium",
        className,
      )}
      {...props}
    />
  );
}

export function Textarea({ className, ...props }: ComponentProps<"textarea">) {
  return <textarea className={cn(fieldLook, "min-h-[100px] resize-none py-3", className)} {...props} />;
}
