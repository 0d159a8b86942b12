import { Profiler, type ProfilerOnRenderCallback, type ReactNode } from "react";

declare global {
  interface Window {
    // Set by a profiling build's tests: renders of each list entry by its id.
    __renderCounts?: Record<string, number>;
  }
}

const count: ProfilerOnRenderCallback = (id) => {
  const counts = window.__renderCounts;
  if (counts) counts[id] = (counts[id] ?? 0) + 1;
};

// Wraps what one memoised list entry renders, so that a profiling build can count
// the entry's renders; React's production build never calls the counter.
export function RenderCount({ id, children }: { id: string; children: ReactNode }) {
  return (
    <Profiler id={id} onRender={count}>
      {children}
    </Profiler>
  );
}
