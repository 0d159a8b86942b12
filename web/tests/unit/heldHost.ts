import { vi } from "vitest";

interface Pending {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

// The host's bridge with every call held until the test answers it.
export function stubHeldHost(listenFailure?: (event: string) => unknown) {
  const pending: Pending[] = [];
  const handlers = new Map<string, (message: { payload: unknown }) => void>();
  const ended: string[] = [];
  vi.stubGlobal("window", {
    __PELMORA__: {
      invoke: (name: string, args: Record<string, unknown>) =>
        new Promise((resolve, reject) => pending.push({ name, args, resolve, reject })),
      listen: async (event: string, handler: (message: { payload: unknown }) => void) => {
        const failure = listenFailure?.(event);
        if (failure) throw failure;
        handlers.set(event, handler);
        return async () => {
          ended.push(event);
          handlers.delete(event);
        };
      },
      metadata: { currentWindow: { label: "main" } },
    },
  });
  // Animation frames run only when the test says so.
  let frames: (() => void)[] = [];
  vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
  const frame = () => {
    const due = frames;
    frames = [];
    due.forEach((callback) => callback());
  };
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { pending, handlers, ended, settle, frame };
}
