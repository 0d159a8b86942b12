import { createJSONStorage, persist } from "zustand/middleware";
import { create } from "zustand";

export interface SettingsCopy {
  defaultExportPath: string;
  gpuEnabled: boolean;
  aiProvider: string;
  lmStudioUrl: string;
  requestInterval: number;
  maxRetries: number;
}

export interface AppState {
  activeTab: string;
  theme: string;
  settings: SettingsCopy;
  setActiveTab: (tab: string) => void;
  updateSettings: (changes: Partial<SettingsCopy>) => void;
}

type PersistedState = Pick<AppState, "theme" | "settings">;

export const APP_STORAGE_KEY = "app-storage";

export const DEFAULT_SETTINGS: SettingsCopy = {
  defaultExportPath: "",
  gpuEnabled: true,
  aiProvider: "lmstudio",
  lmStudioUrl: "http://localhost:1234",
  requestInterval: 1000,
  maxRetries: 3,
};

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// Only the two persisted members come back from storage, each replacing its
// default whole; anything else a stored record carries (a tab, an action's
// name) is ignored, so a damaged record cannot break the page.
function mergeStored(stored: unknown, current: AppState): AppState {
  if (!isRecord(stored)) return current;
  const next = { ...current };
  if (typeof stored.theme === "string") next.theme = stored.theme;
  if (isRecord(stored.settings)) next.settings = stored.settings as unknown as SettingsCopy;
  return next;
}

// Filled from local storage synchronously while it is created, so the first
// render sees the stored values; written back in full after every change.
export const useAppStore = create<AppState>()(
  persist(
    (set) => ({
      activeTab: "local-video",
      theme: "light",
      settings: { ...DEFAULT_SETTINGS },
      setActiveTab: (tab) => set({ activeTab: tab }),
      updateSettings: (changes) => set((state) => ({ settings: { ...state.settings, ...changes } })),
    }),
    {
      name: APP_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage<PersistedState>(() => localStorage),
      partialize: (state): PersistedState => ({ theme: state.theme, settings: state.settings }),
      merge: mergeStored,
    },
  ),
);
