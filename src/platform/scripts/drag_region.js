// A left press on an element that itself carries `data-pelmora-drag-region`
// (any value but "false") moves the window; a double press toggles maximisation.
(() => {
  document.addEventListener("mousedown", (e) => {
    const el = e.target;
    if (e.button !== 0 || !el || !el.getAttribute) return;
    const mark = el.getAttribute("data-pelmora-drag-region");
    if (mark === null || mark === "false") return;
    e.preventDefault();
    window.__PELMORA__.invoke(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging");
  });
})();
