import { useVirtualizer } from "@tanstack/react-virtual";
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useScrollBox } from "../../shell/scrollBox";

export interface WindowedListProps<T> {
  items: readonly T[];
  itemKey: (item: T, index: number) => string | number;
  // A first guess of an entry's height in pixels; each shown entry is then measured.
  estimateSize: number;
  // Space between entries in pixels.
  gap?: number;
  renderItem: (item: T, index: number) => ReactNode;
  className?: string;
  // Marks the list for tests and benchmarks (data-list); the entry count goes to data-count.
  name?: string;
}

// Entries drawn beyond the visible part on each side, so a quick scroll shows no gap.
const OVERSCAN = 4;

// Distance from the top of the scrolling box's content to the top of the list.
function offsetIn(box: HTMLElement, list: HTMLElement): number {
  return list.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop;
}

// A long list that renders only the entries near the visible part of the main
// panel's scrolling box, stacked as a normal list would be.
export function WindowedList<T>({ items, itemKey, estimateSize, gap = 0, renderItem, className, name }: WindowedListProps<T>) {
  const box = useScrollBox();
  const list = useRef<HTMLDivElement>(null);
  const [margin, setMargin] = useState(0);

  // The virtualizer answers new functions on every render; nothing here memoises them.
  // eslint-disable-next-line react-hooks/incompatible-library -- no compiler memoises this component
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => box,
    estimateSize: () => estimateSize,
    getItemKey: (index) => itemKey(items[index], index),
    gap,
    overscan: OVERSCAN,
    scrollMargin: margin,
  });

  // What lies above the list may change height without this list rendering again
  // (a panel opens, a field grows): every box around the list is watched.
  useLayoutEffect(() => {
    const element = list.current;
    if (!box || !element) return;
    const measure = () => setMargin(offsetIn(box, element));
    measure();
    const observer = new ResizeObserver(measure);
    for (let node = element.parentElement; node && node !== box; node = node.parentElement) observer.observe(node);
    return () => observer.disconnect();
  }, [box]);

  return (
    <div
      ref={list}
      data-list={name}
      data-count={items.length}
      className={className}
      style={{ position: "relative", height: virtualizer.getTotalSize() }}
    >
      {virtualizer.getVirtualItems().map((row) => (
        <div
          key={row.key}
          ref={virtualizer.measureElement}
          data-index={row.index}
          style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${row.start - margin}px)` }}
        >
          {renderItem(items[row.index], row.index)}
        </div>
      ))}
    </div>
  );
}
