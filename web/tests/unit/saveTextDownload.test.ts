import { afterEach, describe, expect, it, vi } from "vitest";
import { saveTextDownload } from "../../app/src/bridge/saveTextDownload";

afterEach(() => vi.unstubAllGlobals());

describe("saveTextDownload", () => {
  it("rejects without starting a download when the outcome cannot be listened for, and frees the URL", async () => {
    const created = vi.spyOn(URL, "createObjectURL");
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    const appended = vi.fn();
    vi.stubGlobal("document", { createElement: vi.fn(), body: { appendChild: appended } });
    vi.stubGlobal("window", {
      __PELMORA__: {
        listen: async () => {
          throw "event listen not allowed";
        },
      },
    });
    await expect(saveTextDownload("a.txt", "文本")).rejects.toBe("event listen not allowed");
    expect(appended).not.toHaveBeenCalled();
    expect(revoked).toHaveBeenCalledWith(created.mock.results[0].value);
  });
});
