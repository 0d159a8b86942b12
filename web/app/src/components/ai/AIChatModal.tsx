import * as Dialog from "@radix-ui/react-dialog";
import { Bot, Send } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { invoke } from "../../bridge/invoke";
import { errorText } from "../../lib/errorText";
import { Brain, LoaderCircle, Sparkles, User, X } from "../icons";
import { Button } from "../ui/button";
import type { ChatMessage } from "../../bridge/wire";
import { ERROR_PREFIX, GREETING, messagesToSend } from "./chatMessages";

export interface AIChatModalProps {
  isOpen: boolean;
  onClose: () => void;
  // Whose conversation is shown: each video, and the whole library, has its own.
  conversationKey: string;
  // The script the conversation is about; sent with every question.
  initialContext: string;
  title?: string;
  // Offers the switch to the structured report when given.
  onAnalyze?: () => void;
}

const MIN_INPUT_HEIGHT = 50;
const MAX_INPUT_HEIGHT = 150;

function MessageRow({ message }: { message: ChatMessage }) {
  const mine = message.role === "user";
  return (
    <div data-role={message.role} className={`flex items-start gap-3 ${mine ? "flex-row-reverse" : ""}`}>
      <div
        className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-full ${
          mine ? "bg-ink-200 text-ink-600" : "bg-assistant-100 text-assistant-600"
        }`}
      >
        {mine ? <User className="h-4 w-4" /> : <Bot className="h-4 w-4" />}
      </div>
      <div
        className={`max-w-[80%] whitespace-pre-wrap break-words rounded-2xl px-4 py-2.5 text-[13px] leading-relaxed ${
          mine ? "border border-ink-200 bg-surface text-ink-800 shadow-sm" : "bg-assistant-50 text-ink-800"
        }`}
      >
        {message.content}
      </div>
    </div>
  );
}

interface Conversation {
  messages: ChatMessage[];
  input: string;
  sending: boolean;
}

// A conversation opens with the dialog's greeting.
const FRESH: Conversation = { messages: [{ role: "assistant", content: GREETING }], input: "", sending: false };

// Conversations with the assistant, one per key, about one text each. They belong
// to the instance: closing keeps them, and only unmounting the host page drops them.
export function AIChatModal({ isOpen, onClose, conversationKey, initialContext, title, onAnalyze }: AIChatModalProps) {
  const [conversations, setConversations] = useState<ReadonlyMap<string, Conversation>>(() => new Map());
  const messageArea = useRef<HTMLDivElement>(null);
  const inputField = useRef<HTMLTextAreaElement>(null);

  const conversationOf = (key: string) => conversations.get(key) ?? FRESH;
  // Each change starts from the latest conversations: an answer keeps what was typed meanwhile.
  const change = (key: string, changes: (conversation: Conversation) => Partial<Conversation>) =>
    setConversations((all) => {
      const conversation = all.get(key) ?? FRESH;
      return new Map(all).set(key, { ...conversation, ...changes(conversation) });
    });
  const append = (key: string, message: ChatMessage) =>
    change(key, (conversation) => ({ messages: [...conversation.messages, message] }));

  const { messages, input, sending } = conversationOf(conversationKey);
  const setInput = (text: string) => change(conversationKey, () => ({ input: text }));

  useEffect(() => {
    const area = messageArea.current;
    area?.scrollTo({ top: area.scrollHeight, behavior: "smooth" });
  }, [messages, sending, isOpen]);

  // The field grows with its text between one line and its limit.
  useEffect(() => {
    const field = inputField.current;
    if (!field) return;
    field.style.height = "auto";
    field.style.height = `${Math.min(Math.max(field.scrollHeight, MIN_INPUT_HEIGHT), MAX_INPUT_HEIGHT)}px`;
  }, [input, isOpen]);

  // The answer joins the conversation it was asked in, even if another is shown by then.
  const send = async () => {
    const key = conversationKey;
    const current = conversationOf(key);
    const question = current.input.trim();
    if (question === "" || current.sending) return;
    const asked = [...current.messages, { role: "user", content: question } as const];
    change(key, () => ({ messages: asked, input: "", sending: true }));
    try {
      const reply = await invoke("chat_with_ai", {
        messages: messagesToSend(asked),
        contextContent: initialContext,
      });
      append(key, { role: "assistant", content: reply });
    } catch (error) {
      append(key, { role: "assistant", content: ERROR_PREFIX + errorText(error) });
    } finally {
      change(key, () => ({ sending: false }));
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    // Enter confirms an input method's composition; only a plain Enter sends.
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void send();
  };

  const switchToReport = () => {
    onClose();
    onAnalyze?.();
  };

  return (
    <Dialog.Root open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-scrim/60" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed left-1/2 top-1/2 z-50 flex h-[600px] max-h-full w-[calc(100%-2rem)] max-w-2xl -translate-x-1/2 -translate-y-1/2 select-none flex-col overflow-hidden rounded-2xl border border-ink-200 bg-surface shadow-2xl focus:outline-none"
        >
          <header className="flex shrink-0 items-center gap-3 border-b border-ink-100 px-5 py-4">
            <div className="flex h-9 w-9 items-center justify-center rounded-xl bg-assistant-100 text-assistant-600">
              <Sparkles className="h-5 w-5" />
            </div>
            <div className="min-w-0 flex-1">
              <Dialog.Title className="truncate text-[15px] font-semibold text-ink-900">{title || "AI 智能助手"}</Dialog.Title>
              <p className="mt-0.5 flex items-center gap-1 text-xs text-ink-500">
                <Brain className="h-3.5 w-3.5" />
                基于文案内容 & 知识库上下文
              </p>
            </div>
            <Dialog.Close asChild>
              <Button variant="ghost" size="icon" className="rounded-full text-ink-500">
                <X className="h-4 w-4" />
                <span className="sr-only">Close</span>
              </Button>
            </Dialog.Close>
          </header>

          <div ref={messageArea} data-messages="" className="min-h-0 flex-1 space-y-4 overflow-y-auto scroll-smooth bg-ink-50/50 px-5 py-4">
            {messages.map((message, index) => (
              <MessageRow key={index} message={message} />
            ))}
            {sending && (
              <div data-thinking="" className="flex items-start gap-3">
                <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-assistant-100 text-assistant-600">
                  <Bot className="h-4 w-4" />
                </div>
                <div className="flex items-center gap-2 rounded-2xl bg-ink-100 px-4 py-2.5 text-[13px] text-ink-500">
                  <LoaderCircle className="h-4 w-4 animate-spin" />
                  AI 正在思考...
                </div>
              </div>
            )}
          </div>

          <footer className="shrink-0 border-t border-ink-100 px-5 pb-3 pt-3">
            <div className="relative">
              <textarea
                ref={inputField}
                rows={1}
                value={input}
                onChange={(event) => setInput(event.target.value)}
                onKeyDown={onKeyDown}
                placeholder="输入你的问题... (Shift+Enter 换行)"
                className="block max-h-[150px] min-h-[50px] w-full resize-none select-text rounded-xl border border-ink-200 bg-surface py-3 pl-4 pr-12 text-[13px] leading-relaxed text-ink-800 placeholder:text-ink-400 focus:border-assistant-400 focus:outline-none focus:ring-2 focus:ring-assistant-500/20"
              />
              <Button
                size="icon"
                aria-label="发送"
                disabled={input.trim() === "" || sending}
                onClick={() => void send()}
                className="absolute bottom-2 right-2 h-8 w-8 rounded-lg bg-assistant-600 hover:bg-assistant-700 disabled:bg-ink-300"
              >
                <Send className="h-4 w-4" />
              </Button>
            </div>
            <div className="mt-2 flex items-center justify-between gap-4">
              <p className="text-[11px] text-ink-400">AI 可能生成不准确的信息，请核对重要事实。</p>
              {onAnalyze && (
                <Button variant="link" size="sm" className="h-auto px-0 text-assistant-600" onClick={switchToReport}>
                  切换到深度分析报告 →
                </Button>
              )}
            </div>
          </footer>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
