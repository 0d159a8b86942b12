#include "platform/page_scripts.hpp"

#include "platform/app_origin.hpp"
#include "utils/json.hpp"

namespace pelmora::platform {
namespace {

constexpr std::string_view kBridge = R"JS((() => {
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
)JS";

constexpr std::string_view kDragRegion = R"JS((() => {
  document.addEventListener("mousedown", (e) => {
    const el = e.target;
    if (e.button !== 0 || !el || !el.getAttribute) return;
    const mark = el.getAttribute("data-pelmora-drag-region");
    if (mark === null || mark === "false") return;
    e.preventDefault();
    window.__PELMORA__.invoke(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging");
  });
})();
)JS";

void replace(std::string& text, std::string_view from, const std::string& to) {
  auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string bridge_script(std::string_view window_label) {
  std::string script(kBridge);
  replace(script, "IPC_ENDPOINT", dump_json_ascii(Json(std::string(kIpcOrigin) + "/")));
  replace(script, "WINDOW_LABEL", dump_json_ascii(Json(std::string(window_label))));
  return script;
}

std::string drag_region_script() { return std::string(kDragRegion); }

}  // namespace pelmora::platform
