import type { AppSettings } from "../../bridge/wire";
import type { SettingsCopy } from "../../store/appStore";

// The six members that AppStore keeps for the other pages, always all at once.
export function settingsCopyOf(settings: AppSettings): SettingsCopy {
  return {
    defaultExportPath: settings.default_export_path,
    gpuEnabled: settings.gpu_enabled,
    aiProvider: settings.ai_provider,
    lmStudioUrl: settings.lm_studio_url,
    requestInterval: settings.request_interval,
    maxRetries: settings.max_retries,
  };
}
