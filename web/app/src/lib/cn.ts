import { clsx, type ClassValue } from "clsx";
import { extendTailwindMerge } from "tailwind-merge";

// Views compute their class strings on every render: keep the last 500 results.
const merge = extendTailwindMerge({ cacheSize: 500 });

// Joins class inputs; a later utility replaces an earlier one of the same kind.
export function cn(...inputs: ClassValue[]): string {
  return merge(clsx(inputs));
}

export type { ClassValue };
