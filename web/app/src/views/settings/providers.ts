import type { AppSettings } from "../../bridge/wire";

type KeyField = "kesmia_api_key" | "openai_api_key" | "deepseek_api_key";

export interface CloudProvider {
  keyField: KeyField;
  keyLabel: string;
  placeholder: string;
  consoleName: string;
  consoleUrl: string;
}

export interface Provider {
  id: string;
  label: string;
  description: string;
  // Absent for the local model server, which needs an address instead of a key.
  cloud?: CloudProvider;
}

export const PROVIDERS: readonly Provider[] = [
  {
    id: "kesmia",
    label: "Kesmia",
    description: "凯思米亚科技 AI 服务",
    cloud: {
      keyField: "kesmia_api_key",
      keyLabel: "Kesmia API Key",
      placeholder: "输入Kesmia API Key...",
      consoleName: "凯思米亚云控制台",
      consoleUrl: "https://console.kesmia.com/api-keys",
    },
  },
  {
    id: "openai",
    label: "ChatGPT",
    description: "OpenAI GPT 模型",
    cloud: {
      keyField: "openai_api_key",
      keyLabel: "OpenAI API Key",
      placeholder: "输入 OpenAI API Key...",
      consoleName: "OpenAI 控制台",
      consoleUrl: "https://platform.openai.com/api-keys",
    },
  },
  {
    id: "deepseek",
    label: "DeepSeek",
    description: "深度求索 AI 服务",
    cloud: {
      keyField: "deepseek_api_key",
      keyLabel: "DeepSeek API Key",
      placeholder: "输入 DeepSeek API Key...",
      consoleName: "DeepSeek 控制台",
      consoleUrl: "https://platform.deepseek.com/api_keys",
    },
  },
  { id: "lmstudio", label: "LM Studio", description: "本地大模型服务" },
];

export const LM_STUDIO = "lmstudio";

export type ApiKeyField = KeyField & keyof AppSettings;
