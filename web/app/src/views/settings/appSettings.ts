import type { SettingsCopy } from "../../store/appStore";

// The back end's settings record, exactly as `get_settings` answers it.
export interface AppSettings {
  default_export_path: string;
  theme: string;
  gpu_enabled: boolean;
  gpu_device_id: number;
  gpu_threads: number;
  gpu_memory_limit: number;
  batch_size: number;
  ai_provider: string;
  kesmia_api_key: string | null;
  openai_api_key: string | null;
  deepseek_api_key: string | null;
  lm_studio_url: string;
  request_interval: number;
  max_retries: number;
}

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
