import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { START_TAB } from "./tabs";

// Each view is a module of its own, fetched on first use or by the preloading schedule.
const loaders: Record<string, () => Promise<ComponentType>> = {
  "local-video": () => import("../views/LocalVideo").then((m) => m.LocalVideo),
  "zaliqo-link": () => import("../views/ZaliqoLink").then((m) => m.ZaliqoLink),
  "video-download": () => import("../views/VideoDownload").then((m) => m.VideoDownload),
  "knowledge-base": () => import("../views/KnowledgeBase").then((m) => m.KnowledgeBase),
  tasks: () => import("../views/TaskHistory").then((m) => m.TaskHistory),
  about: () => import("../views/About").then((m) => m.About),
  settings: () => import("../views/Settings").then((m) => m.Settings),
};

const lazyViews = new Map<string, LazyExoticComponent<ComponentType>>();
const failedViews = new Set<string>();

// The view id a tab id shows: an id outside the tab table shows the start view.
export function viewIdOf(tab: string): string {
  return Object.hasOwn(loaders, tab) ? tab : START_TAB;
}

export function viewFor(tab: string): LazyExoticComponent<ComponentType> {
  const id = viewIdOf(tab);
  let view = lazyViews.get(id);
  if (!view) {
    view = lazy(() =>
      loaders[id]().then(
        (component) => ({ default: component }),
        (error: unknown) => {
          failedViews.add(id);
          throw error;
        },
      ),
    );
    lazyViews.set(id, view);
  }
  return view;
}

// A view whose module could not be fetched is asked for again on its next render.
export function forgetFailedViews(): void {
  for (const id of failedViews) lazyViews.delete(id);
  failedViews.clear();
}

export function preloadViews(ids: readonly string[]): Promise<unknown> {
  return Promise.all(ids.map((id) => loaders[id]()));
}
