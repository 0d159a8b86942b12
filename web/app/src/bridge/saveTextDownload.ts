import { listen, type UnlistenFn } from "./invoke";

// Sent by the host to the page's window when a download that the page started has
// ended. `url` is the address the page offered (its object URL); `path` and
// `file_name` name the file written, null when none was; `error` says why not.
export const DOWNLOAD_FINISHED_EVENT = "pelmora:download-finished";

export interface DownloadOutcome {
  url: string;
  ok: boolean;
  path: string | null;
  file_name: string | null;
  error: string | null;
}

function startDownload(url: string, name: string): void {
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
}

// Offers `text` to the host as a download named `name` and resolves with the path of
// the written file once the host reports it; rejects with the host's cause as text.
// The object URL lives until then, since the host reads it after the click.
export async function saveTextDownload(name: string, text: string): Promise<string> {
  const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
  let stop: UnlistenFn | undefined;
  try {
    const outcome = await new Promise<DownloadOutcome>((resolve, reject) => {
      listen<DownloadOutcome>(DOWNLOAD_FINISHED_EVENT, ({ payload }) => {
        if (payload?.url === url) resolve(payload);
      }).then((unlisten) => {
        stop = unlisten;
        startDownload(url, name);
      }, reject);
    });
    if (!outcome.ok) throw outcome.error ?? "下载未完成";
    return outcome.path ?? "";
  } finally {
    URL.revokeObjectURL(url);
    stop?.().catch((error: unknown) => console.error("结束下载监听失败:", error));
  }
}
