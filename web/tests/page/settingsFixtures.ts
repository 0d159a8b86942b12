// The settings record the settings page tests start from.
export const SAVED = {
  default_export_path: "/home/lin/视频导出",
  theme: "system",
  gpu_enabled: false,
  gpu_device_id: 1,
  gpu_threads: 8,
  gpu_memory_limit: 70,
  batch_size: 2,
  ai_provider: "lmstudio",
  kesmia_api_key: "km-1",
  openai_api_key: "sk-old",
  deepseek_api_key: null,
  lm_studio_url: "http://localhost:1234",
  request_interval: 1000,
  max_retries: 3,
};
