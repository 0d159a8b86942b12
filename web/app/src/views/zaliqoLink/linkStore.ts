import { invoke, listen, type UnlistenFn } from "../../bridge/invoke";
import { entryIdMaker } from "../../lib/entryIds";
import { errorText } from "../../lib/errorText";
import { flushingFirst, frameBatch } from "../../lib/frameBatch";
import { createStore } from "../../store/createStore";
import { findShareLinks } from "../shared/shareLinks";
import { extractionName } from "./extractionName";

// A platform video record from link parsing.
export interface VideoRecord {
  video_url: string;
  title: string;
  author: string;
  likes: number;
  comments: number;
  shares: number;
  cover_url: string | null;
  duration: number | null;
}

export type LinkStatus = "pending" | "processing" | "success" | "failed";

export interface LinkItem {
  id: string;
  url: string;
  status: LinkStatus;
  retryCount: number;
  videoInfo?: VideoRecord | null;
  error?: string | null;
  transcript?: string;
  expanded?: boolean;
}

export interface LinkResult {
  link: string;
  success: boolean;
  video_info: VideoRecord | null;
  error: string | null;
  retry_count: number;
}

export interface BatchParseResult {
  total: number;
  success: number;
  failed: number;
  results: LinkResult[];
}

export interface ParseProgress {
  current: number;
  total: number;
  success: number;
  failed: number;
  current_link: string;
  current_result: unknown;
}

export const PARSE_PROGRESS_EVENT = "mcp:parse-progress";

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
  getConfig: () => Promise<unknown>;
  updateConfig: (config: Record<string, unknown>) => Promise<void>;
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

export const useLinkStore = createStore<LinkState>()((applyNow, get) => {
  // Each progress event replaces the record whole: a frame shows the last one.
  const progress = frameBatch<ParseProgress>((events) => applyNow({ progress: events[events.length - 1] }));
  // Every other change first applies the progress still waiting for its frame.
  const set = flushingFirst(progress, applyNow);
  // Changes go to the latest state: removed entries stay removed.
  const update = (id: string, changes: Partial<LinkItem>) =>
    set((state) => ({ links: state.links.map((l) => (l.id === id ? { ...l, ...changes } : l)) }));
  const holds = (id: string) => get().links.some((l) => l.id === id);

  // Transcripts one after another; entries removed meanwhile are skipped.
  const extractTranscripts = async (paired: Map<string, LinkResult>) => {
    for (const [id, result] of paired) {
      const record = result.video_info;
      if (!result.success || !record || !holds(id)) continue;
      try {
        const transcript = await invoke<string>("extract_zaliqo_content", {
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
    addLinks: (text) => set((state) => ({ links: [...state.links, ...entriesOf(text)], stats: null })),
    removeLink: (id) => set((state) => ({ links: state.links.filter((l) => l.id !== id) })),
    clearLinks: () => set({ links: [], stats: null, progress: null }),
    toggleExpanded: (id) =>
      set((state) => ({ links: state.links.map((l) => (l.id === id ? { ...l, expanded: !l.expanded } : l)) })),

    parseAllLinks: async () => {
      const sent = get().links.filter((l) => l.status === "pending");
      if (sent.length === 0) return null;
      const sentIds = new Set(sent.map((l) => l.id));
      set((state) => ({
        isProcessing: true,
        progress: null,
        links: state.links.map((l) => (sentIds.has(l.id) ? { ...l, status: "processing" } : l)),
      }));
      try {
        let answer: BatchParseResult;
        try {
          answer = await invoke<BatchParseResult>("parse_zaliqo_links_batch", { links: sent.map((l) => l.url) });
        } catch (error) {
          set((state) => ({
            links: state.links.map((l) => (l.status === "processing" ? { ...l, status: "failed", error: errorText(error) } : l)),
          }));
          throw error;
        }
        const paired = pairResults(sent, answer.results);
        set((state) => ({
          stats: answer,
          links: state.links.map((l) => {
            const result = paired.get(l.id);
            if (!result) return l;
            return {
              ...l,
              status: result.success ? "success" : "failed",
              videoInfo: result.video_info,
              error: result.error,
              retryCount: result.retry_count,
              expanded: result.success,
            };
          }),
        }));
        await extractTranscripts(paired);
        return answer;
      } finally {
        set({ isProcessing: false });
      }
    },

    retryFailedLinks: async () => {
      set((state) => ({
        links: state.links.map((l) => {
          if (l.status !== "failed") return l;
          const { error: _dropped, ...rest } = l;
          return { ...rest, status: "pending" };
        }),
      }));
      return get().parseAllLinks();
    },

    checkServicesHealth: async () => {
      const [zq, olvarn] = await Promise.allSettled([
        invoke<boolean>("check_zq_mcp_health"),
        invoke<boolean>("check_olvarn_mcp_health"),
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

    setupProgressListener: (active = () => true) =>
      listen<ParseProgress>(PARSE_PROGRESS_EVENT, ({ payload }) => {
        if (active()) progress.push(payload);
      }),

    getSuccessfulLinks: () => get().links.filter((l) => l.status === "success"),
    getFailedLinks: () => get().links.filter((l) => l.status === "failed"),
  };
});
