import { useSyncExternalStore } from "react";
import { dismissToast, subscribeToasts, toast, toastState } from "./toastStore";

export { toast };

// The current toast list; the caller renders again on every change while mounted.
export function useToast() {
  const state = useSyncExternalStore(subscribeToasts, toastState);
  return { toasts: state.toasts, toast, dismiss: dismissToast };
}
