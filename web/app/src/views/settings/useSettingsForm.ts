import { useEffect, useState } from "react";
import { open } from "../../bridge/dialog";
import { invoke } from "../../bridge/invoke";
import { toast } from "../../components/ui/toastStore";
import { useAppStore } from "../../store/appStore";
import type { AppSettings } from "../../bridge/wire";
import { settingsCopyOf } from "./appSettings";

export type EditSetting = <K extends keyof AppSettings>(key: K, value: AppSettings[K]) => void;

// What the form sections get: the loaded copy and the ways to change it.
export interface SettingsEditor {
  settings: AppSettings;
  edit: EditSetting;
  chooseExportFolder: () => Promise<void>;
}

const mirrorIntoAppStore = (settings: AppSettings) => useAppStore.getState().updateSettings(settingsCopyOf(settings));

// The page's copy of the back end's settings: loaded once at mount, edited key by
// key, written back whole. Keys the page never edits go back as they came.
export function useSettingsForm() {
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    invoke("get_settings")
      .then(
        (answer) => {
          if (!answer) return;
          setSettings(answer);
          mirrorIntoAppStore(answer);
        },
        (error: unknown) => {
          console.error("加载设置失败:", error);
          toast({ variant: "error", title: "加载设置失败", description: String(error) });
        },
      )
      .finally(() => setLoading(false));
  }, []);

  const edit: EditSetting = (key, value) => setSettings((current) => current && { ...current, [key]: value });

  const save = async () => {
    if (!settings) return;
    const sent = settings;
    setSaving(true);
    try {
      await invoke("save_settings", { settings: sent });
      mirrorIntoAppStore(sent);
      toast({ title: "保存成功", description: "设置已更新" });
    } catch (error) {
      toast({ variant: "error", title: "保存失败", description: String(error) });
    } finally {
      setSaving(false);
    }
  };

  const chooseExportFolder = async () => {
    try {
      const folder = await open({ directory: true, multiple: false, title: "选择默认导出目录" });
      if (typeof folder === "string") edit("default_export_path", folder);
    } catch (error) {
      console.error("选择目录失败:", error);
    }
  };

  return { settings, loading, saving, edit, save, chooseExportFolder };
}
