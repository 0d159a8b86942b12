import { dateText } from "../../lib/dateText";

// Local time with two-digit month, day, hour and minute ("01/05 14:03"); "-" without one.
export function taskTimeText(createdAt: string | null | undefined): string {
  return createdAt ? dateText(createdAt, "monthDayTime") : "-";
}

// Progress (0 to 1) as a whole percentage, halves upwards. The product is first
// read at 12 significant digits, so 0.285 (28.499999999999996 in binary) gives 29.
export function progressPercent(progress: number): number {
  return Math.round(Number((progress * 100).toPrecision(12)));
}
