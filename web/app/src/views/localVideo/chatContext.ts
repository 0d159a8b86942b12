interface Transcribed {
  name: string;
  transcript?: string | null;
}

// All finished transcripts as one text: a marker line per video, then its
// transcript, the blocks joined by one empty line.
export function allVideosContext(videos: readonly Transcribed[]): string {
  return videos.map((video, index) => `--- 视频 ${index + 1}: ${video.name} ---\n${video.transcript ?? ""}`).join("\n\n");
}

export function allVideosTitle(count: number): string {
  return `全库分析 (${count}个视频)`;
}
