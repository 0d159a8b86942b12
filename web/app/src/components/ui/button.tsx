import type { ComponentProps } from "react";
import { cn } from "../../lib/cn";
import { cva, type VariantProps } from "class-variance-authority";

export const buttonVariants = cva(
  "inline-flex items-center justify-center gap-2 whitespace-nowrap text-[13px] font-medium transition-all duration-200 " +
    "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-brand-500/50 focus-visible:ring-offset-1 " +
    "active:scale-[0.98] disabled:pointer-events-none disabled:opacity-50 " +
    "[&_svg]:pointer-events-none [&_svg]:size-3.5 [&_svg]:shrink-0",
  {
    variants: {
      variant: {
        default: "border border-transparent bg-brand-600 text-on-fill shadow-sm hover:bg-brand-700",
        primary: "bg-brand-600 text-on-fill shadow-sm hover:bg-brand-700",
        destructive: "bg-danger-500 text-on-fill shadow-sm hover:bg-danger-600",
        outline: "border border-ink-200 bg-surface text-ink-900 shadow-sm hover:border-ink-300 hover:bg-ink-50",
        secondary: "bg-ink-100 text-ink-900 hover:bg-ink-200",
        ghost: "hover:bg-ink-100 hover:text-ink-900",
        link: "text-brand-600 underline-offset-4 hover:underline",
      },
      size: {
        default: "h-8 rounded-md px-3.5 py-1.5",
        sm: "h-7 rounded-md px-3 text-xs",
        lg: "h-10 rounded-lg px-6 text-sm",
        icon: "h-8 w-8 rounded-md",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export type ButtonProps = ComponentProps<"button"> & VariantProps<typeof buttonVariants>;

export function Button({ className, variant, size, ...props }: ButtonProps) {
  return <button className={cn(buttonVariants({ variant, size }), className)} {...props} />;
}
