#include "support/page_actions.hpp"

namespace pelmora::testing {
namespace {

constexpr const char* kHelpers = R"JS(
const T = {
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  async until(fn, ms = 30000, what = String(fn)) {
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
    const b = await T.until(() => document.querySelector(`aside button[aria-label="${label}"]`), 10000, "tab " + label);
    b.click();
    await T.until(() => b.getAttribute("aria-current") === "page", 10000, "tab " + label + " current");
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

std::string page_script(const std::string& body) { return kHelpers + body; }

}  // namespace pelmora::testing
