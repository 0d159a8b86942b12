import { useEffect, useLayoutEffect, useRef } from "react";
import { listen, type EventMessage, type UnlistenFn } from "./invoke";
import type { EventName, Events } from "./wire";

export type Subscribe = (isMounted: () => boolean) => Promise<UnlistenFn>;

// Holds a subscription for as long as the calling component is mounted. On unmount
// it waits for the pending subscription and ends it, so one confirmed after the
// unmount (a quick tab switch, strict mode's second mount) is ended too.
// A failed subscription goes to `onFailure`; without one it stays an unhandled
// rejection for the page's global handler.
export function useSubscription(subscribe: Subscribe, onFailure?: (error: unknown) => void): void {
  const latest = useRef({ subscribe, onFailure });
  useLayoutEffect(() => {
    latest.current = { subscribe, onFailure };
  });

  useEffect(() => {
    let mounted = true;
    const pending = latest.current.subscribe(() => mounted);
    const failure = latest.current.onFailure;
    const settled: Promise<UnlistenFn | null> = failure
      ? pending.catch((error: unknown) => {
          failure(error);
          return null;
        })
      : pending;
    return () => {
      mounted = false;
      settled.then(
        (stop) => stop?.(),
        () => undefined,
      );
    };
  }, []);
}

// An event subscription while mounted; the handler is never called after unmount.
export function useEvent<E extends EventName>(
  event: E,
  handler: (message: EventMessage<Events[E]>) => void,
  onFailure?: (error: unknown) => void,
): void {
  // The handler of the latest committed render answers every message.
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useSubscription(
    (isMounted) =>
      listen(event, (message) => {
        if (isMounted()) latest.current(message);
      }),
    onFailure,
  );
}
