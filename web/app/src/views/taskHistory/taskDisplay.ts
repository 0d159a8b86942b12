import { Pause } from "lucide-react";
import type { LucideIcon } from "../../components/icons";
import {
  Activity,
  Brain,
  CircleCheckBig,
  CircleX,
  Clock,
  Download,
  Link,
  ListTodo,
  Video,
  X,
} from "../../components/icons";

const typeIcons: Record<string, LucideIcon> = {
  video_transcription: Video,
  link_parsing: Link,
  video_download: Download,
  ai_analysis: Brain,
};

export function taskTypeIcon(taskType: string): LucideIcon {
  return typeIcons[taskType] ?? ListTodo;
}

// Icons stand still: a list of running tasks that spun would repaint on every frame.
export interface StatusLook {
  label: string;
  colour: string;
  icon: LucideIcon;
}

const statusLooks: Record<string, StatusLook> = {
  pending: { label: "等待中", colour: "text-caution-500", icon: Clock },
  running: { label: "处理中", colour: "text-brand-500", icon: Activity },
  paused: { label: "已暂停", colour: "text-halt-500", icon: Pause },
  completed: { label: "已完成", colour: "text-positive-500", icon: CircleCheckBig },
  failed: { label: "失败", colour: "text-danger-500", icon: CircleX },
  cancelled: { label: "已取消", colour: "text-idle-500", icon: X },
};

// Null for a status outside the table: it shows neither label nor icon.
export function statusLook(status: string): StatusLook | null {
  return Object.hasOwn(statusLooks, status) ? statusLooks[status] : null;
}

export const isUnfinished = (status: string) => status === "pending" || status === "running" || status === "paused";
export const showsProgress = (status: string) => status === "running" || status === "paused";
