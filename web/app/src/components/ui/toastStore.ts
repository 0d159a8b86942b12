import type { ReactNode } from "react";

export const TOAST_LIMIT = 5;
export const TOAST_REMOVE_DELAY = 5000;

export type ToastVariant = "default" | "success" | "error" | "warning" | "info";

export interface ToastRecord {
  id: string;
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  variant?: ToastVariant;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  [property: string]: unknown;
}

export interface ToastState {
  toasts: ToastRecord[];
}

export type ToastAction =
  | { type: "ADD_TOAST"; toast: ToastRecord }
  | { type: "UPDATE_TOAST"; toast: Partial<ToastRecord> & { id: string } }
  | { type: "DISMISS_TOAST"; toastId?: string }
  | { type: "REMOVE_TOAST"; toastId?: string };

// The next state; scheduling removals is left to `dispatch`.
export function reducer(state: ToastState, action: ToastAction): ToastState {
  switch (action.type) {
    case "ADD_TOAST":
      return { toasts: [action.toast, ...state.toasts].slice(0, TOAST_LIMIT) };
    case "UPDATE_TOAST":
      return {
        toasts: state.toasts.map((t) => (t.id === action.toast.id ? { ...t, ...action.toast } : t)),
      };
    case "DISMISS_TOAST":
      return {
        toasts: state.toasts.map((t) =>
          action.toastId === undefined || t.id === action.toastId ? { ...t, open: false } : t,
        ),
      };
    case "REMOVE_TOAST":
      return {
        toasts: action.toastId === undefined ? [] : state.toasts.filter((t) => t.id !== action.toastId),
      };
  }
}

// One toast list per page, outside any component.
let state: ToastState = { toasts: [] };
const listeners = new Set<() => void>();
const pendingRemovals = new Map<string, ReturnType<typeof setTimeout>>();
let lastId = 0;

function scheduleRemoval(id: string): void {
  if (pendingRemovals.has(id)) return;
  pendingRemovals.set(
    id,
    setTimeout(() => {
      pendingRemovals.delete(id);
      dispatch({ type: "REMOVE_TOAST", toastId: id });
    }, TOAST_REMOVE_DELAY),
  );
}

export function dispatch(action: ToastAction): void {
  if (action.type === "DISMISS_TOAST") {
    const ids = action.toastId === undefined ? state.toasts.map((t) => t.id) : [action.toastId];
    ids.forEach(scheduleRemoval);
  }
  state = reducer(state, action);
  listeners.forEach((listener) => listener());
}

export function toastState(): ToastState {
  return state;
}

export function subscribeToasts(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export type ToastInput = Omit<ToastRecord, "id" | "open" | "onOpenChange">;

export interface ToastHandle {
  id: string;
  dismiss: () => void;
  update: (changes: Partial<ToastInput>) => void;
}

export function toast(input: ToastInput): ToastHandle {
  lastId += 1;
  const id = String(lastId);
  const dismiss = () => dispatch({ type: "DISMISS_TOAST", toastId: id });
  dispatch({
    type: "ADD_TOAST",
    toast: {
      ...input,
      id,
      open: true,
      onOpenChange: (open) => {
        if (!open) dismiss();
      },
    },
  });
  return { id, dismiss, update: (changes) => dispatch({ type: "UPDATE_TOAST", toast: { ...changes, id } }) };
}

export function dismissToast(toastId?: string): void {
  dispatch({ type: "DISMISS_TOAST", toastId });
}
