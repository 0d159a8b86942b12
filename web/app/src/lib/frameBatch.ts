// Collects items (event payloads) and hands them over together at most once per
// animation frame, so a burst of events costs one store update and one render per
// frame instead of one per event. `flush` hands over what is waiting at once: a
// store calls it before any other change, so an answer never lands before an event
// that arrived earlier.
export interface FrameBatch<T> {
  push(item: T): void;
  flush(): void;
}

// A window that draws no frames (hidden, minimised) still gets its updates, later.
const FALLBACK_MS = 250;

export function frameBatch<T>(apply: (items: T[]) => void): FrameBatch<T> {
  let waiting: T[] = [];
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const flush = () => {
    if (frame) cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
    frame = 0;
    timer = undefined;
    if (waiting.length === 0) return;
    const items = waiting;
    waiting = [];
    apply(items);
  };

  return {
    push(item) {
      waiting.push(item);
      if (frame || timer !== undefined) return;
      frame = requestAnimationFrame(flush);
      timer = setTimeout(flush, FALLBACK_MS);
    },
    flush,
  };
}

// The last item for each key: events that each replace their entry's fields whole
// leave the same state when only the last one per entry is applied.
export function lastByKey<T>(items: readonly T[], key: (item: T) => string): Map<string, T> {
  return new Map(items.map((item) => [key(item), item]));
}

// A store's `set` that first applies what the batch still holds.
export function flushingFirst<F extends (...args: never[]) => void>(batch: FrameBatch<never>, set: F): F {
  return ((...args: Parameters<F>) => {
    batch.flush();
    set(...args);
  }) as F;
}
