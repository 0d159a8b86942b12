import type { LucideIcon } from "../components/icons";
import { BookOpen, Download, Info, Link, ListTodo, Settings, Video } from "../components/icons";

export interface Tab {
  id: string;
  label: string;
  icon: LucideIcon;
}

export const START_TAB = "local-video";

// The sidebar lists all but the last, which is its footer button.
export const TABS: readonly Tab[] = [
  { id: "local-video", label: "本地视频", icon: Video },
  { id: "zaliqo-link", label: "Zaliqo链接", icon: Link },
  { id: "video-download", label: "视频下载", icon: Download },
  { id: "knowledge-base", label: "知识库", icon: BookOpen },
  { id: "tasks", label: "任务队列", icon: ListTodo },
  { id: "about", label: "关于软件", icon: Info },
  { id: "settings", label: "系统设置", icon: Settings },
];

export const SIDEBAR_TABS = TABS.slice(0, 6);

export function tabLabel(id: string): string {
  return TABS.find((tab) => tab.id === id)?.label ?? "";
}
