// `window.__PELMORA__`, put into the app's pages before their own scripts.
// The host puts its call endpoint and the window label, as JSON texts, in place of
// the two upper-case names below before it injects the script.
(() => {
  if (window.__PELMORA__) return;
  const endpoint = IPC_ENDPOINT;
  const label = WINDOW_LABEL;
  const callbacks = new Map();
  let nextCallback = 1;
  const transformCallback = (fn, once = false) => {
    const id = nextCallback++;
    callbacks.set(id, { fn, once });
    return id;
  };
  const unregisterCallback = (id) => { callbacks.delete(id); };
  const runCallback = (id, data) => {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(data);
  };
  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
  async function invoke(cmd, args = {}) {
    const bytes = isBytes(args);
    const response = await fetch(endpoint + encodeURIComponent(cmd) + (bytes ? "?payload=bytes" : ""), {
      method: "POST",
      body: bytes ? args : JSON.stringify(args === undefined ? {} : args),
    });
    const text = await response.text();
    const value = text === "" ? null : JSON.parse(text);
    if (response.ok) return value;
    throw value;
  }
  async function listen(event, handler, options) {
    const target = (options && options.target) || { kind: "Any" };
    const id = transformCallback(handler);
    let eventId;
    try {
      eventId = await invoke("plugin:event|listen", { event, target, handler: id });
    } catch (e) {
      unregisterCallback(id);
      throw e;
    }
    return async () => {
      unregisterCallback(id);
      await invoke("plugin:event|unlisten", { event, eventId });
    };
  }
  function deliver(event, payload, targets) {
    for (const [handler, id] of targets) {
      try {
        runCallback(handler, { event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }
  Object.defineProperty(window, "__PELMORA__", {
    value: Object.freeze({
      invoke, listen, deliver, transformCallback, unregisterCallback,
      metadata: Object.freeze({ currentWindow: Object.freeze({ label }) }),
    }),
  });
})();
