import { useEffect, useRef } from "react";
import { afterNextPaint, whenIdle } from "../lib/whenIdle";
import { preloadViews } from "./views";

export const FIRST_PRELOAD_DELAY = 1000;
export const SECOND_PRELOAD_DELAY = 2000;

// Fetches the other views' modules in two waves, each when the page is idle: the
// first once the shell has painted and a second has passed, the second two seconds
// after the first arrived. About is never fetched in advance. Unmounting before the
// first wave cancels the schedule.
export function usePreloadSchedule(): void {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    let cancel = afterNextPaint(() => {
      const timer = setTimeout(() => {
        cancel = whenIdle(() => {
          started.current = true;
          preloadViews(["zaliqo-link", "video-download"]).then(
            () => {
              setTimeout(() => {
                // A failure here reaches the page's handler of unhandled rejections.
                whenIdle(() => void preloadViews(["knowledge-base", "tasks", "settings"]));
              }, SECOND_PRELOAD_DELAY);
            },
            (error: unknown) => console.error("预加载失败:", error),
          );
        });
      }, FIRST_PRELOAD_DELAY);
      cancel = () => clearTimeout(timer);
    });
    return () => cancel();
  }, []);
}
