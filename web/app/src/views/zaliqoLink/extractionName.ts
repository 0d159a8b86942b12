const MAX_UNITS = 30;
const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

// The working-file name of a transcript extraction: the title's first 30 UTF-16
// units (one fewer when the cut would split a surrogate pair, which would make
// the call's JSON invalid), with the characters that file names cannot hold
// replaced by "_"; "video" when nothing is left.
export function extractionName(title: string | null | undefined): string {
  let name = (title ?? "").slice(0, MAX_UNITS);
  if (name.length === MAX_UNITS && isHighSurrogate(name.charCodeAt(MAX_UNITS - 1))) name = name.slice(0, -1);
  name = name.replace(/[\\/:*?"<>|]/g, "_");
  return name === "" ? "video" : name;
}
