// A file dropped anywhere but on a drop zone would make the web view open it in
// place of the app's page. Drops outside the zones are refused instead; a zone
// handles its own drop and cancels the event first.
export function installDropGuard(): void {
  window.addEventListener("dragover", (event) => {
    if (event.defaultPrevented) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
  });
  window.addEventListener("drop", (event) => event.preventDefault());
}
