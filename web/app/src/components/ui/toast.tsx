import * as ToastPrimitives from "@radix-ui/react-toast";
import type { ComponentProps } from "react";
import { cn } from "../../lib/cn";
import { cva, type VariantProps } from "class-variance-authority";
import { X } from "../icons";

export const ToastProvider = ToastPrimitives.Provider;

export function ToastViewport({ className, ...props }: ComponentProps<typeof ToastPrimitives.Viewport>) {
  return (
    <ToastPrimitives.Viewport
      className={cn(
        // Toasts enter the list in the order they were raised: newest last in the markup.
        "fixed top-0 z-[100] flex max-h-screen w-full flex-col p-4 empty:pointer-events-none " +
          "sm:bottom-0 sm:right-0 sm:top-auto sm:flex-col-reverse md:max-w-[420px]",
        className,
      )}
      {...props}
    />
  );
}

export const toastVariants = cva(
  "group pointer-events-auto relative flex w-full select-none items-center justify-between space-x-2 overflow-hidden " +
    "rounded-lg border p-4 pr-6 shadow-lg transition-all " +
    "data-[swipe=cancel]:translate-x-0 data-[swipe=end]:translate-x-[var(--radix-toast-swipe-end-x)] " +
    "data-[swipe=move]:translate-x-[var(--radix-toast-swipe-move-x)] data-[swipe=move]:transition-none",
  {
    variants: {
      variant: {
        default: "border-ink-700 bg-ink-900 text-ink-100",
        success: "border-positive-800 bg-positive-950 text-positive-100",
        error: "border-danger-800 bg-danger-950 text-danger-100",
        warning: "border-caution-800 bg-caution-950 text-caution-100",
        info: "border-brand-800 bg-brand-950 text-brand-100",
      },
    },
    defaultVariants: { variant: "default" },
  },
);

export type ToastProps = ComponentProps<typeof ToastPrimitives.Root> & VariantProps<typeof toastVariants>;

export function Toast({ className, variant, ...props }: ToastProps) {
  return <ToastPrimitives.Root className={cn(toastVariants({ variant }), className)} {...props} />;
}

export function ToastAction({ className, ...props }: ComponentProps<typeof ToastPrimitives.Action>) {
  return (
    <ToastPrimitives.Action
      className={cn(
        "inline-flex h-8 shrink-0 items-center justify-center rounded-md border border-ink-700 bg-transparent px-3 " +
          "text-sm font-medium transition-colors hover:bg-ink-800 focus:outline-none disabled:pointer-events-none disabled:opacity-50",
        className,
      )}
      {...props}
    />
  );
}

export function ToastClose({ className, ...props }: ComponentProps<typeof ToastPrimitives.Close>) {
  return (
    <ToastPrimitives.Close
      className={cn(
        "absolute right-1 top-1 rounded-md p-1 text-ink-400 opacity-0 transition-opacity hover:text-ink-100 " +
          "focus:opacity-100 focus:outline-none group-hover:opacity-100",
        className,
      )}
      toast-close=""
      {...props}
    >
      <X className="h-4 w-4" />
    </ToastPrimitives.Close>
  );
}

export function ToastTitle({ className, ...props }: ComponentProps<typeof ToastPrimitives.Title>) {
  return <ToastPrimitives.Title className={cn("text-sm font-semibold [&+div]:text-xs", className)} {...props} />;
}

export function ToastDescription({ className, ...props }: ComponentProps<typeof ToastPrimitives.Description>) {
  return <ToastPrimitives.Description className={cn("text-sm opacity-90", className)} {...props} />;
}
