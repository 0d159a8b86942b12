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

type View = ComponentType | LazyExoticComponent<ComponentType>;

const shownViews = new Map<string, View>();
// Views whose module arrived before they were first shown: they render at once, without suspending.
const arrivedViews = new Map<string, ComponentType>();
const failedViews = new Set<string>();

// The view id a tab id shows: an id outside the tab table shows the start view.
export function viewIdOf(tab: string): string {
  return Object.hasOwn(loaders, tab) ? tab : START_TAB;
}

// One component per view from render to render: the module itself once it is in the
// page, else a lazy one that suspends until the module arrives.
export function viewFor(tab: string): View {
  const id = viewIdOf(tab);
  let view = shownViews.get(id);
  if (!view) {
    view =
      arrivedViews.get(id) ??
      lazy(() =>
        loaders[id]().then(
          (component) => ({ default: component }),
          (error: unknown) => {
            failedViews.add(id);
            throw error;
          },
        ),
      );
    shownViews.set(id, view);
  }
  return view;
}

// Fetches a view's module before it is first shown, so that it comes with the render
// that shows it (the start view with the shell's first one). A failure is left to the
// lazy view, which fetches again and shows the error panel.
export async function loadView(tab: string): Promise<void> {
  const id = viewIdOf(tab);
  try {
    arrivedViews.set(id, await loaders[id]());
  } catch {
    // shown through the lazy view
  }
}

// A view whose module could not be fetched is asked for again on its next render.
export function forgetFailedViews(): void {
  for (const id of failedViews) shownViews.delete(id);
  failedViews.clear();
}

export function preloadViews(ids: readonly string[]): Promise<unknown> {
  return Promise.all(ids.map((id) => loaders[id]()));
}
