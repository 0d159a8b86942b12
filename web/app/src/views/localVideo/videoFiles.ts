export const MAX_FILES = 50;
export const VIDEO_EXTENSIONS = ["mp4", "mov", "avi", "mkv", "webm"];

const videoName = new RegExp(`\\.(${VIDEO_EXTENSIONS.join("|")})$`, "i");

// How many dropped items are video files, counting no further than the limit.
export function countDroppedVideos(items: readonly { kind: string; name: string }[]): number {
  let count = 0;
  for (const item of items) {
    if (count === MAX_FILES) break;
    if (item.kind === "file" && videoName.test(item.name)) count += 1;
  }
  return count;
}
