import { hostBridge, type UnlistenFn } from "./host";

export const WINDOW_RESIZED_EVENT = "pelmora:window-resized";

export interface WindowSize {
  width: number;
  height: number;
}

// The window the page runs in, addressed by the label the host gave the page.
export interface CurrentWindow {
  label: string;
  isMaximized(): Promise<boolean>;
  minimize(): Promise<null>;
  toggleMaximize(): Promise<null>;
  close(): Promise<null>;
  onResized(handler: (size: WindowSize) => void): Promise<UnlistenFn>;
}

export function currentWindow(): CurrentWindow {
  const host = hostBridge();
  const label = host.metadata.currentWindow.label;
  const call = <T>(command: string) => host.invoke(`plugin:window|${command}`, { label }) as Promise<T>;
  return {
    label,
    isMaximized: () => call<boolean>("is_maximized"),
    minimize: () => call<null>("minimize"),
    toggleMaximize: () => call<null>("toggle_maximize"),
    close: () => call<null>("close"),
    onResized: (handler) =>
      host.listen<WindowSize>(WINDOW_RESIZED_EVENT, (message) => handler(message.payload), {
        target: { kind: "Window", label },
      }),
  };
}
