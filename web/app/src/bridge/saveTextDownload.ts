import { listen, type UnlistenFn } from "./invoke";
import type { DownloadOutcome } from "./wire";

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
      // The host reports to the page's window once the file is written, or why not.
      listen("pelmora:download-finished", ({ payload }) => {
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
