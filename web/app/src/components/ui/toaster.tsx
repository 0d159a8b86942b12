import type { ComponentType } from "react";
import { CircleAlert, CircleCheckBig, Info, TriangleAlert } from "../icons";
import type { ToastVariant } from "./toastStore";
import {
  Toast,
  ToastClose,
  ToastDescription,
  ToastProvider,
  ToastTitle,
  ToastViewport,
} from "./toast";
import { useToast } from "./useToast";

const variantIcons: Partial<Record<ToastVariant, { Icon: ComponentType<{ className?: string }>; colour: string }>> = {
  success: { Icon: CircleCheckBig, colour: "text-positive-400" },
  error: { Icon: CircleAlert, colour: "text-danger-400" },
  warning: { Icon: TriangleAlert, colour: "text-caution-400" },
  info: { Icon: Info, colour: "text-brand-400" },
};

// The page's toast region; rendered once, outside the error boundary.
export function Toaster() {
  const { toasts } = useToast();
  return (
    <ToastProvider swipeDirection="right" swipeThreshold={50} duration={5000} label="Notifications ({hotkey})">
      {toasts.map(({ id, title, description, action, variant, ...props }) => {
        const icon = variant ? variantIcons[variant] : undefined;
        return (
          <Toast key={id} variant={variant} {...props}>
            <div className="flex items-start gap-3">
              {icon && <icon.Icon className={`h-5 w-5 shrink-0 ${icon.colour}`} />}
              <div className="grid gap-1">
                {title && <ToastTitle>{title}</ToastTitle>}
                {description && <ToastDescription>{description}</ToastDescription>}
              </div>
            </div>
            {action}
            <ToastClose />
          </Toast>
        );
      })}
      <ToastViewport hotkey={["F8"]} />
    </ToastProvider>
  );
}
