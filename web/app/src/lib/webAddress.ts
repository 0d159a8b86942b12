// An address that may go to the system browser: http or https only, as the URL
// parser reads it; anything else (javascript:, file:, unparsable text) gives null.
export function webAddress(text: string | null | undefined): string | null {
  if (!text) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}

// Asks for a new window; the desktop host hands such requests to the system browser.
export function openInBrowser(text: string | null | undefined): void {
  const address = webAddress(text);
  if (address) window.open(address, "_blank", "noopener,noreferrer");
}
