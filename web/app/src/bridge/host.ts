// The script interface that the desktop host puts into every page of its window
// before the page's own scripts run (see src/platform/scripts/bridge.js).

export interface EventTarget {
  kind: "Any" | "Window";
  label?: string;
}

export interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

export interface HostBridge {
  invoke(name: string, args: object): Promise<unknown>;
  listen<T>(
    event: string,
    handler: (message: EventMessage<T>) => void,
    options: { target: EventTarget },
  ): Promise<UnlistenFn>;
  metadata: { currentWindow: { label: string } };
}

declare global {
  interface Window {
    __PELMORA__?: HostBridge;
  }
}

export function hostBridge(): HostBridge {
  const bridge = window.__PELMORA__;
  if (!bridge) throw new Error("the desktop host's bridge is missing from this page");
  return bridge;
}
