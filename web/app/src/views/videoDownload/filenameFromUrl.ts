// The file name of a download: the link's last path segment, as the URL parser
// writes it (percent-encoded, without query or fragment), with ".mp4" added when
// it has no such ending, since the files are videos. A path ending in "/" or a
// text that is no URL gets "video-<ms>-<serial>.mp4"; the serial keeps names made
// in the same millisecond apart.
export function filenameFromUrl(link: string, serial: number): string {
  let segment = "";
  try {
    const path = new URL(link).pathname;
    segment = path.slice(path.lastIndexOf("/") + 1);
  } catch {
    // No URL: the name made below.
  }
  if (segment === "") return `video-${Date.now()}-${serial}.mp4`;
  return segment.toLowerCase().endsWith(".mp4") ? segment : `${segment}.mp4`;
}
