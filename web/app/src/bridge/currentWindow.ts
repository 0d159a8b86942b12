import { hostBridge, type UnlistenFn } from "./host";
import type { Commands, Events, ResultOf, WindowSize } from "./wire";

export const WINDOW_RESIZED_EVENT = "pelmora:window-resized" satisfies keyof Events;

type WindowCommand = Extract<keyof Commands, `plugin:window|${string}`>;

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
  const call = <C extends WindowCommand>(command: C) => host.invoke(command, { label }) as Promise<ResultOf<C>>;
  return {
    label,
    isMaximized: () => call("plugin:window|is_maximized"),
    minimize: () => call("plugin:window|minimize"),
    toggleMaximize: () => call("plugin:window|toggle_maximize"),
    close: () => call("plugin:window|close"),
    onResized: (handler) =>
      host.listen<Events[typeof WINDOW_RESIZED_EVENT]>(WINDOW_RESIZED_EVENT, (message) => handler(message.payload), {
        target: { kind: "Window", label },
      }),
  };
}
