// The file name of a download: the link's last path segment, as the URL parser
// writes it (percent-encoded, without query or fragment). A path ending in "/"
// or a text that is no URL gets "video-<ms>-<serial>.mp4"; the serial keeps names
// made in the same millisecond apart.
export function filenameFromUrl(link: string, serial: number): string {
  let segment = "";
  try {
    const path = new URL(link).pathname;
    segment = path.slice(path.lastIndexOf("/") + 1);
  } catch {
    segment = "";
  }
  return segment !== "" ? segment : `video-${Date.now()}-${serial}.mp4`;
}
