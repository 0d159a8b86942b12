import { toast } from "../../components/ui/toastStore";
import type { ModelSpec } from "./useModelResource";

export const SPEECH_MODEL: ModelSpec = {
  statusCommand: "get_model_status",
  statusFailure: "模型状态检查失败:",
  downloadCommand: "download_model",
  progressEvent: "model-download-progress",
  lastFile: "tokens.txt",
  failedText: () => "下载失败，请检查网络连接",
  openCommand: "open_models_dir",
  deleteCommand: "delete_asr_model",
  deleteQuestion: "确定要删除语音识别模型吗？删除后需要重新下载才能使用。",
  deletedText: "语音识别模型已删除",
};

export const EMBEDDING_MODEL: ModelSpec = {
  statusCommand: "get_embedding_model_status",
  statusFailure: "嵌入模型状态检查失败:",
  downloadCommand: "download_embedding_model",
  progressEvent: "embedding-model-progress",
  lastFile: "config.json",
  failedText: (payload) => `下载失败: ${payload.status}`,
  onReady: () => toast({ title: "下载完成", description: "知识库模型已就绪" }),
  openCommand: "open_embedding_models_dir",
  deleteCommand: "delete_embedding_model",
  deleteQuestion: "确定要删除语义搜索模型吗？知识库搜索功能将受限。",
  deletedText: "知识库模型已删除",
};
