import { invoke } from "./invoke";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface AskOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

type OpenAnswer<T extends OpenDialogOptions> = T["multiple"] extends true ? string[] | string | null : string | null;

// The options travel frozen and unchanged under `options`.
export function open<T extends OpenDialogOptions>(options: T = {} as T): Promise<OpenAnswer<T>> {
  return invoke<OpenAnswer<T>>("plugin:dialog|open", { options: Object.freeze(options) });
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options: Object.freeze(options) });
}

// True when the OK button was chosen.
export function ask(message: string, options: AskOptions = {}): Promise<boolean> {
  return invoke<boolean>("plugin:dialog|ask", {
    message,
    title: options.title,
    kind: options.kind,
    yesButtonLabel: options.okLabel,
    noButtonLabel: options.cancelLabel,
  });
}
