import { Settings } from "../components/icons";
import { cn } from "../lib/cn";
import { SIDEBAR_TABS } from "./tabs";

interface SidebarProps {
  activeTab: string;
  onTabChange: (tab: string) => void;
}

// 72 px wide with icons only; from 1024 px the column widens to 240 px and shows the texts.
export function Sidebar({ activeTab, onTabChange }: SidebarProps) {
  const settingsActive = activeTab === "settings";
  return (
    <aside className="glass-panel flex h-full flex-col overflow-hidden rounded-2xl">
      <div className="flex h-16 shrink-0 items-center gap-3 px-4">
        <img src="/logo-32.png" alt="Logo" width={32} height={32} className="h-8 w-8 shrink-0 rounded-xl" />
        <div className="hidden min-w-0 lg:block">
          <p className="whitespace-nowrap text-[13px] font-bold text-ink-900">Pelmora</p>
          <p className="whitespace-nowrap text-[10px] tracking-wider text-ink-400">链接・本地・AI 分析</p>
        </div>
      </div>

      <nav className="flex flex-1 flex-col gap-1 px-3 py-4">
        {SIDEBAR_TABS.map(({ id, label, icon: Icon }) => {
          const active = id === activeTab;
          return (
            <button
              key={id}
              type="button"
              aria-label={label}
              aria-current={active ? "page" : undefined}
              onClick={() => onTabChange(id)}
              className={cn(
                "group relative flex w-full items-center justify-center gap-3 rounded-xl border px-3 py-2.5 text-[13px] font-medium transition-all duration-300 lg:justify-start",
                active
                  ? "border-brand-500/10 bg-brand-500/10 text-brand-600"
                  : "border-transparent text-ink-500 hover:bg-scrim/[0.03] hover:text-ink-900",
              )}
            >
              <Icon
                className={cn(
                  "h-[18px] w-[18px] shrink-0 transition-transform duration-300",
                  active ? "scale-110" : "group-hover:scale-110",
                )}
              />
              <span className="hidden whitespace-nowrap lg:inline">{label}</span>
              {active && (
                <span className="absolute right-3 hidden h-1.5 w-1.5 rounded-full bg-brand-500 ring-2 ring-brand-500/20 lg:block" />
              )}
            </button>
          );
        })}
      </nav>

      <div className="shrink-0 border-t bg-ink-50/60 p-3">
        <button
          type="button"
          aria-label="系统设置"
          aria-current={settingsActive ? "page" : undefined}
          onClick={() => onTabChange("settings")}
          className={cn(
            "flex w-full items-center justify-center gap-3 rounded-xl p-2 text-left transition-all duration-300 lg:justify-start",
            settingsActive ? "bg-surface shadow-sm" : "hover:bg-scrim/[0.03]",
          )}
        >
          {/* The circle carries the highlight too: in the narrow form it is all that shows. */}
          <span
            className={cn(
              "flex h-8 w-8 shrink-0 items-center justify-center rounded-full transition-colors duration-300",
              settingsActive ? "bg-brand-500/10 text-brand-600 ring-1 ring-brand-500/20" : "bg-ink-100 text-ink-500",
            )}
          >
            <Settings className="h-4 w-4" />
          </span>
          <span className="hidden min-w-0 lg:block">
            <span className="block whitespace-nowrap text-xs font-medium text-ink-700">系统设置</span>
            <span className="block text-[10px] text-ink-400">v1.1.0</span>
          </span>
        </button>
      </div>
    </aside>
  );
}
