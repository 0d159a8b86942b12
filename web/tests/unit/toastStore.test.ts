import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { reducer, type ToastRecord } from "../../app/src/components/ui/toastStore";

const record = (id: string, open = true): ToastRecord => ({ id, open, onOpenChange: () => undefined });
const ids = (toasts: ToastRecord[]) => toasts.map((t) => `${t.id}${t.open ? "" : "-closed"}`);

describe("toast reducer", () => {
  it("adds newest first and keeps five, dropping the oldest whether open or closed", () => {
    let state = { toasts: [record("5"), record("4", false), record("3"), record("2"), record("1", false)] };
    state = reducer(state, { type: "ADD_TOAST", toast: record("6") });
    expect(ids(state.toasts)).toEqual(["6", "5", "4-closed", "3", "2"]);
  });

  it("updates, dismisses and removes one toast or all", () => {
    const start = { toasts: [record("2"), record("1")] };
    expect(reducer(start, { type: "UPDATE_TOAST", toast: { id: "1", title: "t" } }).toasts[1].title).toBe("t");
    expect(ids(reducer(start, { type: "DISMISS_TOAST", toastId: "2" }).toasts)).toEqual(["2-closed", "1"]);
    expect(ids(reducer(start, { type: "DISMISS_TOAST" }).toasts)).toEqual(["2-closed", "1-closed"]);
    expect(ids(reducer(start, { type: "REMOVE_TOAST", toastId: "1" }).toasts)).toEqual(["2"]);
    expect(reducer(start, { type: "REMOVE_TOAST" }).toasts).toEqual([]);
    expect(reducer(start, { type: "UPDATE_TOAST", toast: { id: "9", title: "t" } })).toEqual(start);
  });
});

describe("toast store", () => {
  let store: typeof import("../../app/src/components/ui/toastStore");

  beforeEach(async () => {
    vi.useFakeTimers();
    vi.resetModules();
    store = await import("../../app/src/components/ui/toastStore");
  });
  afterEach(() => vi.useRealTimers());

  const listed = () => ids(store.toastState().toasts);

  it("numbers toasts from 1 and tells every listener", () => {
    const listener = vi.fn();
    const stop = store.subscribeToasts(listener);
    expect(store.toast({ title: "a" }).id).toBe("1");
    expect(store.toast({ title: "b" }).id).toBe("2");
    expect(listener).toHaveBeenCalledTimes(2);
    stop();
    store.toast({ title: "c" });
    expect(listener).toHaveBeenCalledTimes(2);
    expect(listed()).toEqual(["3", "2", "1"]);
  });

  it("removes a dismissed toast 5000 ms after its first dismissal", () => {
    const first = store.toast({ title: "a" });
    store.toast({ title: "b" });
    first.dismiss();
    expect(listed()).toEqual(["2", "1-closed"]);
    vi.advanceTimersByTime(3000);
    first.dismiss(); // a second dismissal does not postpone the removal
    vi.advanceTimersByTime(1999);
    expect(listed()).toEqual(["2", "1-closed"]);
    vi.advanceTimersByTime(1);
    expect(listed()).toEqual(["2"]);
  });

  it("closing through the toast's own callback dismisses it; dismissing all schedules each", () => {
    store.toast({ title: "a" });
    store.toast({ title: "b" });
    store.toastState().toasts[1].onOpenChange(false);
    expect(listed()).toEqual(["2", "1-closed"]);
    store.dismissToast();
    expect(listed()).toEqual(["2-closed", "1-closed"]);
    vi.advanceTimersByTime(5000);
    expect(listed()).toEqual([]);
  });

  it("a sixth toast pushes the oldest out at once; its later removal finds nothing", () => {
    const handles = [1, 2, 3, 4, 5].map((n) => store.toast({ title: String(n) }));
    handles[0].dismiss();
    store.toast({ title: "6" });
    expect(listed()).toEqual(["6", "5", "4", "3", "2"]);
    vi.advanceTimersByTime(5000);
    expect(listed()).toEqual(["6", "5", "4", "3", "2"]);
    handles[1].update({ title: "two" });
    expect(store.toastState().toasts[4].title).toBe("two");
  });
});
