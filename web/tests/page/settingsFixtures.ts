// The speech model's status as this build answers it: recognised on the CPU.
export const SPEECH = {
  name: "SenseVoice Small",
  description: "阿里通义实验室，支持中/英/日/韩/粤语",
  size_mb: 900,
  languages: ["中文", "英语", "日语", "韩语", "粤语"],
  is_installed: false,
  gpu_supported: false,
};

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
