// Uncaught errors and unhandled rejections go to the console only.
export function installGlobalHandlers(): void {
  window.addEventListener("error", (event) => {
    console.error("Global error:", event.message, event.filename, event.lineno, event.colno, event.error);
  });
  window.addEventListener("unhandledrejection", (event) => {
    console.error("Unhandled promise rejection:", event.reason);
  });
}
