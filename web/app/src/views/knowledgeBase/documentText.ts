import { dateText } from "../../lib/dateText";

const EXCERPT_LENGTH = 150;

// C0 and C1 control characters but tab and line feed: a PDF's form feed, say,
// would be drawn as a box. The stored text keeps them.
const isHiddenControl = (code: number) =>
  (code < 0x20 && code !== 0x09 && code !== 0x0a) || (code >= 0x7f && code <= 0x9f);

// The text as a card shows it.
export function shownText(text: string): string {
  let shown = "";
  for (let i = 0; i < text.length; i += 1) if (!isHiddenControl(text.charCodeAt(i))) shown += text[i];
  return shown;
}

// The first 150 UTF-16 code units that are shown, and "..." whatever the length;
// only as much of the text is read as the excerpt needs.
export function excerptOf(content: string): string {
  let excerpt = "";
  for (let i = 0; i < content.length && excerpt.length < EXCERPT_LENGTH; i += 1)
    if (!isHiddenControl(content.charCodeAt(i))) excerpt += content[i];
  return `${excerpt}...`;
}

// Local time in the zh-CN default form: "2025/1/5 14:03:07".
export function documentTimeText(createdAt: string): string {
  return dateText(createdAt);
}

// Distinct categories in the order they first appear.
export function categoriesOf(documents: readonly { category: string }[]): string[] {
  return [...new Set(documents.map((document) => document.category))];
}
