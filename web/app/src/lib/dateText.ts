// Every date and time the page shows: local time, written the zh-CN way on a
// 24-hour clock whatever the machine's locale ("2025/1/5 14:03:07"). h23, not
// hour12: false, which some engines write as "24:03" after midnight.
const FORMS = {
  dateTime: { year: "numeric", month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit", second: "2-digit" },
  time: { hour: "2-digit", minute: "2-digit", second: "2-digit" },
  // "01/05 14:03"
  monthDayTime: { month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" },
} satisfies Record<string, Intl.DateTimeFormatOptions>;

export type DateForm = keyof typeof FORMS;

// A date the engine cannot read shows as the engine writes it ("Invalid Date").
export function dateText(value: Date | string | number, form: DateForm = "dateTime"): string {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? String(date) : date.toLocaleString("zh-CN", { ...FORMS[form], hourCycle: "h23" });
}
