import { invoke } from "./invoke";
import type { OpenDialogOptions, SaveDialogOptions } from "./wire";

export interface AskOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

type OpenAnswer<T extends OpenDialogOptions> = T["multiple"] extends true ? string[] | string | null : string | null;

// The options travel frozen and unchanged under `options`.
export function open<T extends OpenDialogOptions>(options: T = {} as T): Promise<OpenAnswer<T>> {
  return invoke("plugin:dialog|open", { options: Object.freeze(options) }) as Promise<OpenAnswer<T>>;
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { options: Object.freeze(options) });
}

// True when the OK button was chosen.
export function ask(message: string, options: AskOptions = {}): Promise<boolean> {
  return invoke("plugin:dialog|ask", {
    message,
    title: options.title,
    kind: options.kind,
    yesButtonLabel: options.okLabel,
    noButtonLabel: options.cancelLabel,
  });
}
