import { beforeEach, describe, expect, it, vi } from "vitest";
import { currentWindow, WINDOW_RESIZED_EVENT } from "../../app/src/bridge/currentWindow";
import { ask, open, save } from "../../app/src/bridge/dialog";
import { invoke, listen } from "../../app/src/bridge/invoke";
import type { CommandName } from "../../app/src/bridge/wire";

// The host's bridge as the page sees it, recording each call.
function stubHost(answer: (name: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const listens: { event: string; target: unknown }[] = [];
  const host = {
    invoke: vi.fn(async (name: string, args: Record<string, unknown>) => {
      calls.push({ name, args });
      return answer(name, args);
    }),
    listen: vi.fn(async (event: string, handler: (m: unknown) => void, options: { target: unknown }) => {
      listens.push({ event, target: options.target });
      handler({ event, id: 1, payload: { width: 900, height: 600 } });
      return async () => undefined;
    }),
    metadata: { currentWindow: { label: "main" } },
  };
  vi.stubGlobal("window", { __PELMORA__: host });
  return { calls, listens };
}

describe("bridge", () => {
  beforeEach(() => vi.unstubAllGlobals());

  it("sends an empty object when a command has no arguments and passes the rejection text on", async () => {
    const { calls } = stubHost((name) => {
      if (name === "nope") throw "Command nope not found";
      return 42;
    });
    await expect(invoke("get_queue_stats")).resolves.toBe(42);
    // A name outside the typed table, as a page built against another back end could send.
    await expect(invoke("nope" as CommandName)).rejects.toBe("Command nope not found");
    expect(calls).toEqual([
      { name: "get_queue_stats", args: {} },
      { name: "nope", args: {} },
    ]);
  });

  it("rejects with an error naming the missing bridge outside the desktop window", async () => {
    vi.stubGlobal("window", {});
    await expect(invoke("get_settings")).rejects.toThrow("bridge is missing");
  });

  it("subscribes views to events sent to any target", async () => {
    const { listens } = stubHost();
    const seen: unknown[] = [];
    await listen("navigate", (m) => seen.push(m.payload));
    expect(listens).toEqual([{ event: "navigate", target: { kind: "Any" } }]);
    expect(seen).toHaveLength(1);
  });

  it("addresses the window by the label the host gave the page", async () => {
    const { calls, listens } = stubHost((name) => (name.endsWith("is_maximized") ? true : null));
    const window = currentWindow();
    await expect(window.isMaximized()).resolves.toBe(true);
    await window.minimize();
    await window.toggleMaximize();
    await window.close();
    const sizes: unknown[] = [];
    await window.onResized((size) => sizes.push(size));
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ["plugin:window|is_maximized", { label: "main" }],
      ["plugin:window|minimize", { label: "main" }],
      ["plugin:window|toggle_maximize", { label: "main" }],
      ["plugin:window|close", { label: "main" }],
    ]);
    expect(listens).toEqual([{ event: WINDOW_RESIZED_EVENT, target: { kind: "Window", label: "main" } }]);
    expect(sizes).toEqual([{ width: 900, height: 600 }]);
  });

  it("sends the open and save options frozen under `options`", async () => {
    const { calls } = stubHost((name) => (name.endsWith("open") ? ["/a.mp4"] : null));
    const options = { multiple: true, filters: [{ name: "视频文件", extensions: ["mp4", "mov"] }] };
    await expect(open(options)).resolves.toEqual(["/a.mp4"]);
    await expect(save({ defaultPath: "视频文案.docx" })).resolves.toBeNull();
    expect(calls[0]).toEqual({ name: "plugin:dialog|open", args: { options } });
    expect(Object.isFrozen(calls[0].args.options)).toBe(true);
    expect(calls[1]).toEqual({ name: "plugin:dialog|save", args: { options: { defaultPath: "视频文案.docx" } } });
    expect(Object.isFrozen(calls[1].args.options)).toBe(true);
  });

  it("asks with the OK and cancel labels under the host's names", async () => {
    const { calls } = stubHost(() => false);
    await expect(
      ask("确定要删除语音识别模型吗？", { title: "删除模型", kind: "warning", okLabel: "确定删除", cancelLabel: "取消" }),
    ).resolves.toBe(false);
    expect(calls[0]).toEqual({
      name: "plugin:dialog|ask",
      args: {
        message: "确定要删除语音识别模型吗？",
        title: "删除模型",
        kind: "warning",
        yesButtonLabel: "确定删除",
        noButtonLabel: "取消",
      },
    });
  });
});
