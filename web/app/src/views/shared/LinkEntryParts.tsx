import type { ReactNode } from "react";
import { Activity, CircleCheck, CircleX, X } from "../../components/icons";
import type { LucideIcon } from "../../components/icons";
import { Textarea } from "../../components/ui/input";
import { cn } from "../../lib/cn";
import type { EntryStatus } from "../../store/entryStatus";
import { findShareLinks, SHARE_TEXT_PLACEHOLDER } from "./shareLinks";

export function PageHeader({ title, line }: { title: string; line: string }) {
  return (
    <header>
      <h1 className="text-2xl font-semibold tracking-tight text-ink-900">{title}</h1>
      <p className="mt-1 text-[13px] text-ink-500">{line}</p>
    </header>
  );
}

interface ShareTextCardProps {
  icon: LucideIcon;
  heading: string;
  value: string;
  onChange: (value: string) => void;
  disabled: boolean;
  // The buttons at the right of the count line.
  children: ReactNode;
}

// The field for pasted share messages, with the number of links it holds.
export function ShareTextCard({ icon: Icon, heading, value, onChange, disabled, children }: ShareTextCardProps) {
  return (
    <section className="rounded-2xl border border-ink-200 bg-surface p-5 shadow-sm">
      <h2 className="mb-3 flex items-center gap-2 text-[14px] font-semibold text-ink-800">
        <Icon className="h-4 w-4 text-action" />
        {heading}
      </h2>
      <Textarea
        value={value}
        onChange={(event) => onChange(event.target.value)}
        disabled={disabled}
        placeholder={SHARE_TEXT_PLACEHOLDER}
        className="min-h-[160px] font-mono text-[13px]"
      />
      <div className="mt-3 flex items-center justify-between gap-3">
        <span data-link-count="" className="text-[13px] text-ink-500">
          已输入 {findShareLinks(value).length} 个链接
        </span>
        <div className="flex items-center gap-2">{children}</div>
      </div>
    </section>
  );
}

export function CountTiles({ tiles }: { tiles: { label: string; value: number; tone?: "success" | "danger" }[] }) {
  const tones = { success: "text-success-600", danger: "text-danger-600" };
  return (
    <div className="grid grid-cols-3 gap-3">
      {tiles.map(({ label, value, tone }) => (
        <div key={label} data-tile={label} className="rounded-xl border border-ink-200 bg-surface p-3 text-center">
          <div className={cn("text-2xl font-semibold text-ink-900", tone && tones[tone])}>{value}</div>
          <div className="mt-0.5 text-xs text-ink-500">{label}</div>
        </div>
      ))}
    </div>
  );
}

const markOf = {
  completed: "done",
  failed: "failed",
  processing: "running",
  pending: "waiting",
  cancelled: "cancelled",
} as const;

// Done, failed, running, waiting or cancelled, as a small mark at the start of an entry.
// The running mark stands still: a list of them that spun would repaint on every frame.
export function StatusMark({ status }: { status: EntryStatus }) {
  const state = markOf[status];
  switch (state) {
    case "done":
      return <CircleCheck data-mark={state} className="h-5 w-5 shrink-0 text-success-500" />;
    case "failed":
      return <CircleX data-mark={state} className="h-5 w-5 shrink-0 text-danger-500" />;
    case "cancelled":
      return <X data-mark={state} aria-label="已取消" className="h-5 w-5 shrink-0 text-idle-500" />;
    case "running":
      return <Activity data-mark={state} className="h-5 w-5 shrink-0 text-action" />;
    default:
      return <span data-mark={state} className="h-5 w-5 shrink-0 rounded-full border-2 border-ink-300" />;
  }
}

// Under a cancelled entry's title, where a failed one shows its error: it waits to run again.
export function CancelledLine() {
  return (
    <p data-cancelled="" className="mt-1 text-xs text-idle-500">
      已取消
    </p>
  );
}

// Green when done, red when failed, grey otherwise (a cancel is no failure).
export function entryBorder(status: EntryStatus): string {
  return status === "completed" ? "border-success-200" : status === "failed" ? "border-danger-200" : "border-ink-200";
}

export function EmptyState({ icon: Icon, line }: { icon: LucideIcon; line: string }) {
  return (
    <div className="flex flex-col items-center justify-center py-16 text-center">
      <Icon className="mb-4 h-14 w-14 text-ink-300" />
      <p className="text-[13px] text-ink-400">{line}</p>
    </div>
  );
}
