// Links with target "_blank" (or any link with ctrl or shift held) to web, mail
// and phone addresses open in the system's handler instead of the page.
(() => {
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!link || !(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(link.href, location.href); } catch (_) { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    window.__PELMORA__.invoke("plugin:opener|open_url", { url: url.href });
  }, true);
})();
