import type { ChatMessage } from "../../bridge/wire";

// The dialog's own opening message; it comes from no model.
export const GREETING = [
  "你好！我是你的 AI 助手。我已经阅读了这段文案，你可以问我任何关于它的问题，比如：",
  "",
  "- 这段文案的亮点在哪里？",
  "- 如何优化开头的前3秒？",
  "- 帮我提取出 3 个爆款标题。",
  "- 它的目标受众是谁？",
].join("\n");

export const ERROR_PREFIX = "❌ 发生错误: ";

// What goes with a question: the whole conversation but its system messages.
export function messagesToSend(conversation: readonly ChatMessage[]): ChatMessage[] {
  return conversation.filter((m) => m.role !== "system").map(({ role, content }) => ({ role, content }));
}
