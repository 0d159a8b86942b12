// A left press on an element that itself carries `data-pelmora-drag-region`
// (any value but "false") moves the window; a double press toggles maximisation.
// The engine counts presses at one place in the page, and the window moves with
// the pointer: a press soon after a move would count as the second of a double
// press. So a press counts on from the one before only at the same place on the
// screen.
(() => {
  const sameSpot = 4; // pixels
  let last = null; // the previous press, if it was on a drag region: {x, y, count}
  document.addEventListener("mousedown", (e) => {
    const el = e.target;
    const mark = e.button === 0 && el && el.getAttribute ? el.getAttribute("data-pelmora-drag-region") : null;
    if (mark === null || mark === "false") {
      last = null;
      return;
    }
    e.preventDefault();
    const again = e.detail > 1 && last && Math.abs(e.screenX - last.x) <= sameSpot && Math.abs(e.screenY - last.y) <= sameSpot;
    last = { x: e.screenX, y: e.screenY, count: again ? last.count + 1 : 1 };
    window.__PELMORA__.invoke(last.count === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging");
  });
})();
