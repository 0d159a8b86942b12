import { dateText } from "../../lib/dateText";

const EXCERPT_LENGTH = 150;

// The first 150 UTF-16 code units, and "..." whatever the length.
export function excerptOf(content: string): string {
  return `${content.slice(0, EXCERPT_LENGTH)}...`;
}

// Local time in the zh-CN default form: "2025/1/5 14:03:07".
export function documentTimeText(createdAt: string): string {
  return dateText(createdAt);
}

// Distinct categories in the order they first appear.
export function categoriesOf(documents: readonly { category: string }[]): string[] {
  return [...new Set(documents.map((document) => document.category))];
}
