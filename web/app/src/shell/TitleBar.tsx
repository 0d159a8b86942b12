import { useState, type ReactNode } from "react";
import { currentWindow, type CurrentWindow } from "../bridge/currentWindow";
import { useSubscription } from "../bridge/useSubscription";
import { Maximize2, Minus, Square, X } from "../components/icons";
import { cn } from "../lib/cn";

const reportSetupFailure = (error: unknown) => console.error("Failed to initialize window:", error);

// Runs a window operation; a failure is only written to the console.
function windowAction(operation: (window: CurrentWindow) => Promise<unknown>, failure: string) {
  return () => {
    Promise.resolve()
      .then(() => operation(currentWindow()))
      .catch((error: unknown) => console.error(failure, error));
  };
}

function TitleBarButton({
  label,
  onClick,
  className,
  children,
}: {
  label: string;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className={cn(
        "flex h-7 w-10 items-center justify-center rounded-md text-ink-500 transition-colors hover:bg-scrim/5 hover:text-ink-800",
        className,
      )}
    >
      {children}
    </button>
  );
}

// The window has no system title bar: this row moves it (drag-region marker) and
// holds its minimise, maximise-or-restore and close buttons.
export function TitleBar() {
  const [maximized, setMaximized] = useState(false);

  useSubscription(async (isMounted) => {
    const window = currentWindow();
    const refresh = async () => {
      const value = await window.isMaximized();
      if (isMounted()) setMaximized(value);
    };
    await refresh();
    return window.onResized(() => {
      refresh().catch(reportSetupFailure);
    });
  }, reportSetupFailure);

  return (
    <div
      data-pelmora-drag-region=""
      className="relative z-50 flex h-10 shrink-0 select-none items-center pl-4 pr-2"
    >
      <div data-pelmora-drag-region="" className="h-full flex-1" />
      <div className="flex items-center gap-1.5 opacity-80 transition-opacity hover:opacity-100">
        <TitleBarButton label="最小化" onClick={windowAction((w) => w.minimize(), "Minimize failed:")}>
          <Minus className="h-4 w-4" />
        </TitleBarButton>
        <TitleBarButton
          label={maximized ? "还原" : "最大化"}
          onClick={windowAction((w) => w.toggleMaximize(), "Maximize toggle failed:")}
        >
          {maximized ? <Maximize2 className="h-3.5 w-3.5" /> : <Square className="h-3 w-3" />}
        </TitleBarButton>
        <TitleBarButton
          label="关闭"
          onClick={windowAction((w) => w.close(), "Close failed:")}
          className="hover:bg-danger-500 hover:text-on-fill"
        >
          <X className="h-4 w-4" />
        </TitleBarButton>
      </div>
    </div>
  );
}
