import { invoke, type UnlistenFn } from "../../bridge/invoke";
import type { BatchParseResult, LinkResult, McpConfig, McpConfigUpdate, ParseProgress, VideoRecord } from "../../bridge/wire";
import { entryIdMaker } from "../../lib/entryIds";
import { errorText } from "../../lib/errorText";
import { create } from "zustand";
import { entryQueue, type QueueEntry, type ReportedEnd } from "../../store/entryQueue";
import { statusOfOutcome, waitsToRun } from "../../store/entryStatus";
import { findShareLinks } from "../shared/shareLinks";
import { extractionName } from "./extractionName";

export interface LinkItem extends QueueEntry {
  url: string;
  retryCount: number;
  videoInfo?: VideoRecord | null;
  transcript?: string;
}

export interface LinkState {
  links: LinkItem[];
  isProcessing: boolean;
  progress: ParseProgress | null;
  stats: BatchParseResult | null;
  zqMcpHealthy: boolean | null;
  olvarnMcpHealthy: boolean | null;
  setLinks: (text: string) => void;
  addLinks: (text: string) => void;
  removeLink: (id: string) => void;
  clearLinks: () => void;
  toggleExpanded: (id: string) => void;
  parseAllLinks: () => Promise<BatchParseResult | null>;
  retryFailedLinks: () => Promise<BatchParseResult | null>;
  checkServicesHealth: () => Promise<void>;
  getConfig: () => Promise<McpConfig>;
  updateConfig: (config: McpConfigUpdate) => Promise<void>;
  setupProgressListener: (active?: () => boolean) => Promise<UnlistenFn>;
  getSuccessfulLinks: () => LinkItem[];
  getFailedLinks: () => LinkItem[];
}

const nextId = entryIdMaker("link-");

function entriesOf(text: string): LinkItem[] {
  return findShareLinks(text).map((url) => ({ id: nextId().id, url, status: "pending", retryCount: 0 }));
}

// Each result goes to the first entry sent with its link that has none yet, so a
// link pasted twice gets one result per entry, in order.
function pairResults(sent: readonly LinkItem[], results: readonly LinkResult[]): Map<string, LinkResult> {
  const paired = new Map<string, LinkResult>();
  for (const result of results) {
    const owner = sent.find((entry) => entry.url === result.link && !paired.has(entry.id));
    if (owner) paired.set(owner.id, result);
  }
  return paired;
}

// Each progress event reports one more link finished, and whether it succeeded (the
// success count grew): the first entry under way with that link and no reported end
// takes that end. The record itself comes only with the answer.
export function withParsedLinks(links: LinkItem[], before: ParseProgress | null, events: readonly ParseProgress[]): LinkItem[] {
  let succeeded = before?.success ?? 0;
  let after = links;
  for (const event of events) {
    const end: ReportedEnd = { status: event.success > succeeded ? "completed" : "failed" };
    succeeded = event.success;
    const at = after.findIndex((l) => l.status === "processing" && !l.reportedEnd && l.url === event.current_link);
    if (at < 0) continue;
    after = after.map((l, i) => (i === at ? { ...l, reportedEnd: end } : l));
  }
  return after;
}

export const useLinkStore = create<LinkState>()((applyNow, get) => {
  const queue = entryQueue(applyNow, get, {
    read: (state) => state.links,
    write: (links) => ({ links }),
    progressEvent: "mcp:parse-progress",
    // Each progress event replaces the record whole: a frame shows the last one.
    onProgress: (state, events: ParseProgress[]) => ({
      progress: events[events.length - 1],
      links: withParsedLinks(state.links, state.progress, events),
    }),
  });
  const { set, update } = queue;
  const holds = (id: string) => get().links.some((l) => l.id === id);

  // Transcripts one after another; entries removed meanwhile are skipped.
  const extractTranscripts = async (paired: Map<string, LinkResult>) => {
    for (const [id, result] of paired) {
      const record = result.video_info;
      if (!result.success || !record || !holds(id)) continue;
      try {
        const transcript = await invoke("extract_zaliqo_content", {
          url: record.video_url,
          filename: extractionName(record.title),
        });
        update(id, { transcript });
      } catch (error) {
        console.error("Failed to extract content:", error);
        update(id, { error: `文案提取失败: ${errorText(error)}` });
      }
    }
  };

  return {
    links: [],
    isProcessing: false,
    progress: null,
    stats: null,
    zqMcpHealthy: null,
    olvarnMcpHealthy: null,

    setLinks: (text) => set({ links: entriesOf(text), stats: null, progress: null }),
    addLinks: (text) => queue.append(entriesOf(text), { stats: null }),
    removeLink: queue.remove,
    clearLinks: () => queue.clear({ stats: null, progress: null }),
    toggleExpanded: queue.toggle,

    parseAllLinks: async () => {
      // Links a cancel stopped run again with those never run.
      const sent = queue.markSent((l) => waitsToRun(l.status), {}, { isProcessing: true, progress: null });
      if (sent.length === 0) return null;
      try {
        let answer: BatchParseResult;
        try {
          answer = await invoke("parse_zaliqo_links_batch", { links: sent.map((l) => l.url) });
        } catch (error) {
          queue.failSent(sent, error);
          throw error;
        }
        const paired = pairResults(sent, answer.results);
        queue.settle(
          paired,
          (_entry, result) => ({
            status: statusOfOutcome(result.success),
            videoInfo: result.video_info,
            error: result.error,
            retryCount: result.retry_count,
            expanded: result.success,
          }),
          { stats: answer },
        );
        await extractTranscripts(paired);
        return answer;
      } finally {
        set({ isProcessing: false });
      }
    },

    retryFailedLinks: async () => {
      queue.mapEntries((l) => {
        if (l.status !== "failed") return l;
        const { error: _dropped, ...rest } = l;
        return { ...rest, status: "pending" };
      });
      return get().parseAllLinks();
    },

    checkServicesHealth: async () => {
      const [zq, olvarn] = await Promise.allSettled([
        invoke("check_zq_mcp_health"),
        invoke("check_olvarn_mcp_health"),
      ]);
      if (zq.status === "fulfilled" && olvarn.status === "fulfilled") {
        set({ zqMcpHealthy: zq.value, olvarnMcpHealthy: olvarn.value });
      } else {
        set({ zqMcpHealthy: false, olvarnMcpHealthy: false });
      }
    },

    getConfig: () => invoke("get_mcp_config"),
    updateConfig: async (config) => {
      await invoke("update_mcp_config", config);
    },

    setupProgressListener: queue.listenProgress,

    getSuccessfulLinks: () => queue.ofStatus("completed"),
    getFailedLinks: () => queue.ofStatus("failed"),
  };
});
