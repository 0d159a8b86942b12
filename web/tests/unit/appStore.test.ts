import { afterEach, describe, expect, it, vi } from "vitest";
import { removeStorageStub, stubStorage, stubUnreachableStorage } from "./memoryStorage";

const DEFAULT_SETTINGS = {
  defaultExportPath: "",
  gpuEnabled: true,
  aiProvider: "lmstudio",
  lmStudioUrl: "http://localhost:1234",
  requestInterval: 1000,
  maxRetries: 3,
};

async function freshStore() {
  vi.resetModules();
  return (await import("../../app/src/store/appStore")).useAppStore;
}

const record = (state: object, version = 0) => JSON.stringify({ state, version });

describe("AppStore", () => {
  afterEach(removeStorageStub);

  it("starts from the defaults without writing when nothing is stored", async () => {
    const storage = stubStorage();
    const store = await freshStore();
    expect(store.getState()).toMatchObject({ activeTab: "local-video", theme: "light", settings: DEFAULT_SETTINGS });
    expect(storage.writes).toEqual([]);
  });

  it("writes the whole record without white space after every change, a repeated tab too", async () => {
    const storage = stubStorage();
    const store = await freshStore();
    store.getState().setActiveTab("about");
    store.getState().setActiveTab("about");
    store.getState().updateSettings({ defaultExportPath: "/home/u/导出" });
    expect(storage.writes).toHaveLength(3);
    expect(storage.writes[0]).toEqual([
      "app-storage",
      '{"state":{"theme":"light","settings":{"defaultExportPath":"","gpuEnabled":true,"aiProvider":"lmstudio",' +
        '"lmStudioUrl":"http://localhost:1234","requestInterval":1000,"maxRetries":3}},"version":0}',
    ]);
    expect(storage.writes[1]).toEqual(storage.writes[0]);
    expect(JSON.parse(storage.writes[2][1]).state.settings).toEqual({
      ...DEFAULT_SETTINGS,
      defaultExportPath: "/home/u/导出",
    });
  });

  it("fills synchronously from a stored record and starts on the first tab", async () => {
    const settings = { ...DEFAULT_SETTINGS, aiProvider: "openai", defaultExportPath: "/srv/out" };
    stubStorage({ "app-storage": record({ theme: "sepia", settings }) });
    const store = await freshStore();
    expect(store.getState()).toMatchObject({ activeTab: "local-video", theme: "sepia", settings });
  });

  it("keeps a stored settings record whole: a missing member stays absent until the next update", async () => {
    const { maxRetries: _dropped, ...withoutRetries } = DEFAULT_SETTINGS;
    const storage = stubStorage({ "app-storage": record({ theme: "light", settings: withoutRetries }) });
    const store = await freshStore();
    expect(store.getState().settings).toEqual(withoutRetries);
    store.getState().updateSettings({ ...DEFAULT_SETTINGS, maxRetries: 5 });
    expect(JSON.parse(storage.writes[0][1]).state.settings.maxRetries).toBe(5);
  });

  it("uses the defaults silently for text that is not JSON", async () => {
    const error = vi.spyOn(console, "error");
    const warn = vi.spyOn(console, "warn");
    stubStorage({ "app-storage": "{not json" });
    const store = await freshStore();
    expect(store.getState().settings).toEqual(DEFAULT_SETTINGS);
    expect(error).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it("uses the defaults with a console error for another version, and rewrites version 0 on the first change", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const stored = record({ theme: "dark", settings: { ...DEFAULT_SETTINGS, maxRetries: 9 } }, 1);
    const storage = stubStorage({ "app-storage": stored });
    const store = await freshStore();
    expect(store.getState()).toMatchObject({ theme: "light", settings: DEFAULT_SETTINGS });
    expect(error).toHaveBeenCalledTimes(1);
    expect(String(error.mock.calls[0][0])).toContain("couldn't be migrated");
    expect(storage.items.get("app-storage")).toBe(stored);
    store.getState().setActiveTab("tasks");
    expect(JSON.parse(storage.items.get("app-storage")!).version).toBe(0);
  });

  it("ignores members a damaged record should not carry", async () => {
    stubStorage({
      "app-storage": record({ activeTab: "about", setActiveTab: "x", theme: 5, settings: null }),
    });
    const store = await freshStore();
    expect(store.getState()).toMatchObject({ activeTab: "local-video", theme: "light", settings: DEFAULT_SETTINGS });
    store.getState().setActiveTab("tasks");
    expect(store.getState().activeTab).toBe("tasks");
  });

  it("works in memory with a warning per change when storage cannot be reached", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    stubUnreachableStorage();
    const store = await freshStore();
    expect(store.getState().settings).toEqual(DEFAULT_SETTINGS);
    store.getState().setActiveTab("about");
    store.getState().updateSettings({ gpuEnabled: false });
    expect(store.getState()).toMatchObject({ activeTab: "about", settings: { ...DEFAULT_SETTINGS, gpuEnabled: false } });
    expect(warn).toHaveBeenCalledTimes(2);
  });
});
