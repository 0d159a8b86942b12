#include "support/page_actions.hpp"

#include <string>

#include "support/eventually.hpp"

namespace pelmora::testing {
namespace {

constexpr const char* kHelpers = R"JS(
const T = {
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  async until(fn, ms = STATE_DEADLINE_MS, what = String(fn)) {
    const end = Date.now() + ms;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) throw new Error("timed out waiting for " + what + "; the page shows: " + document.body.innerText.slice(0, 1500));
      await T.sleep(25);
    }
  },
  visible: (el) => el && el.getClientRects().length > 0,
  seen: (text, ms) => T.until(() => document.body.innerText.includes(text), ms, JSON.stringify(text)),
  button(label, root = document) {
    const usable = [...root.querySelectorAll("button")].filter((b) => T.visible(b) && !b.disabled);
    return usable.find((b) => (b.getAttribute("aria-label") ?? "") === label || b.textContent.trim() === label) ??
      usable.find((b) => b.textContent.includes(label)) ?? null;
  },
  async click(label, root = document, ms) {
    const b = await T.until(() => T.button(label, root), ms, "button " + JSON.stringify(label));
    b.click();
    return b;
  },
  async nav(label) {
    const b = await T.until(() => document.querySelector(`aside button[aria-label="${label}"]`), undefined, "tab " + label);
    b.click();
    await T.until(() => b.getAttribute("aria-current") === "page", undefined, "tab " + label + " current");
    await T.sleep(200);
  },
  // Views stay mounted when hidden: only a visible element counts.
  field: (selector, ms) => T.until(() => [...document.querySelectorAll(selector)].find(T.visible), ms, selector),
  // Notes every text matching `pattern` (global) that the page shows from now on.
  watch(pattern) {
    const seen = (window.__journeySeen ??= new Set());
    const look = () => { for (const m of document.body.innerText.matchAll(pattern)) seen.add(m[0]); };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    look();
  },
  watched: () => [...(window.__journeySeen ?? [])],
  type(el, text) {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(el, text);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  },
};
)JS";

}  // namespace

// The page's waits end at the same deadline as the test's own.
std::string page_script(const std::string& body) {
  const auto deadline_ms = std::chrono::duration_cast<std::chrono::milliseconds>(kStateDeadline).count();
  return "const STATE_DEADLINE_MS = " + std::to_string(deadline_ms) + ";\n" + kHelpers + body;
}

}  // namespace pelmora::testing
