import { useEffect, useRef } from "react";
import { preloadViews } from "./views";

export const FIRST_PRELOAD_DELAY = 1000;
export const SECOND_PRELOAD_DELAY = 2000;

// Fetches the other views' modules in two waves after start; About is never fetched
// in advance. Unmounting before the first wave cancels the schedule.
export function usePreloadSchedule(): void {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    const timer = setTimeout(() => {
      started.current = true;
      preloadViews(["zaliqo-link", "video-download"]).then(
        () => {
          setTimeout(() => {
            // A failure here reaches the page's handler of unhandled rejections.
            void preloadViews(["knowledge-base", "tasks", "settings"]);
          }, SECOND_PRELOAD_DELAY);
        },
        (error: unknown) => console.error("预加载失败:", error),
      );
    }, FIRST_PRELOAD_DELAY);
    return () => clearTimeout(timer);
  }, []);
}
