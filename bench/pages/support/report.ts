// Each measure is taken on the page empty and on the page full, a few times each;
// the table shows the medians and their ratio.

export const RUNS = Math.max(1, Number(process.env.PELMORA_BENCH_RUNS ?? 3));
// The goal for later, shown beside the scroll rows; nothing fails on it.
export const GAP_GOAL_MS = 50;

export interface Measure {
  page: string;
  what: string;
  // How the full page was filled, e.g. "1000 tasks".
  full: string;
  // What the empty side is, when it is not simply the page without entries.
  baseline?: string;
  isGap?: boolean;
  empty: number[];
  loaded: number[];
}

export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// CJK characters take two columns in a terminal.
const columns = (text: string) => [...text].reduce((n, c) => n + (/[\u3000-\u9fff\uff00-\uffef]/.test(c) ? 2 : 1), 0);

const pad = (text: string, width: number, right: boolean) => {
  const fill = " ".repeat(Math.max(0, width - columns(text)));
  return right ? fill + text : text + fill;
};

export function table(title: string, measures: readonly Measure[]): string {
  const header = ["page", "measure", "full page", "empty ms", "full ms", "ratio", ""];
  const rows = measures.map((m) => {
    const empty = median(m.empty);
    const loaded = median(m.loaded);
    const note = m.isGap ? (loaded > GAP_GOAL_MS ? `above the ${GAP_GOAL_MS} ms goal` : "within the goal") : "";
    return [m.page, m.what, m.full, empty.toFixed(1), loaded.toFixed(1), (loaded / empty).toFixed(2), note];
  });
  const widths = header.map((h, i) => Math.max(columns(h), ...rows.map((r) => columns(r[i]))));
  const line = (cells: string[]) => cells.map((c, i) => pad(c, widths[i], i >= 3 && i <= 5)).join("  ").trimEnd();
  const baselines = measures.filter((m) => m.baseline).map((m) => `  * ${m.page}, ${m.what}: the empty side is ${m.baseline}.`);
  return [
    "",
    `${title} (median of ${RUNS} runs; ratio = full / empty)`,
    line(header),
    line(widths.map((w) => "-".repeat(w))),
    ...rows.map(line),
    ...baselines,
    `  Goal for later, not checked: no gap between animation frames above ${GAP_GOAL_MS} ms while scrolling.`,
    "",
  ].join("\n");
}

// One run of a page: the remount, the timed update (when the page has one) and the scroll.
export interface Sample {
  render: number;
  apply?: number;
  gap: number;
}

export interface PageSpec {
  page: string;
  full: string;
  // The timed update, e.g. "2000 progress events", and its empty side when that is not the bare page.
  apply?: string;
  applyBaseline?: string;
}

// Takes RUNS samples of the page empty and full, alternating, and answers its rows.
export async function comparePage(
  spec: PageSpec,
  empty: () => Promise<Sample>,
  full: () => Promise<Sample>,
): Promise<Measure[]> {
  const emptySamples: Sample[] = [];
  const fullSamples: Sample[] = [];
  for (let run = 0; run < RUNS; run++) {
    emptySamples.push(await empty());
    fullSamples.push(await full());
    const shown = (s: Sample) => [s.render, s.apply ?? NaN, s.gap].map((v) => v.toFixed(1)).join(" / ");
    console.log(`${spec.page} run ${run + 1}: empty ${shown(emptySamples[run])}, full ${shown(fullSamples[run])} ms`);
  }
  const row = (what: string, pick: (s: Sample) => number, more: Partial<Measure> = {}): Measure => ({
    page: spec.page,
    full: spec.full,
    what,
    empty: emptySamples.map(pick),
    loaded: fullSamples.map(pick),
    ...more,
  });
  return [
    row("render on showing the tab", (s) => s.render),
    ...(spec.apply ? [row(`${spec.apply} to paint`, (s) => s.apply ?? NaN, { baseline: spec.applyBaseline })] : []),
    row("longest frame gap in a scroll", (s) => s.gap, { isGap: true }),
  ];
}
