import { useSyncExternalStore } from "react";

// The card grid's columns follow the page width: one, two from 768 px, three from 1024 px.
const wide = "(min-width: 1024px)";
const medium = "(min-width: 768px)";

function columns(): number {
  if (window.matchMedia(wide).matches) return 3;
  return window.matchMedia(medium).matches ? 2 : 1;
}

function subscribe(changed: () => void): () => void {
  const queries = [window.matchMedia(wide), window.matchMedia(medium)];
  queries.forEach((query) => query.addEventListener("change", changed));
  return () => queries.forEach((query) => query.removeEventListener("change", changed));
}

export function useGridColumns(): number {
  return useSyncExternalStore(subscribe, columns);
}

// The list cut into rows of `width` entries.
export function rowsOf<T>(items: readonly T[], width: number): T[][] {
  const rows: T[][] = [];
  for (let i = 0; i < items.length; i += width) rows.push(items.slice(i, i + width));
  return rows;
}
