// The structured analysis of a video script, as the back end answers it.
export interface AnalysisHook {
  text: string;
  technique: string;
  effectiveness: string;
}

export interface BuildupItem {
  text: string;
  purpose: string;
}

export interface AnalysisClimax {
  text: string;
  technique: string;
}

export interface AnalysisEnding {
  text: string;
  call_to_action: string;
}

export interface AnalysisReference {
  document_id: string;
  document_name: string;
  snippet: string;
}

export interface AnalysisResult {
  hook: AnalysisHook | null;
  buildup: BuildupItem[];
  climax: AnalysisClimax | null;
  ending: AnalysisEnding | null;
  references: AnalysisReference[];
}

export interface ChatMessage {
  role: "system" | "user" | "assistant";
  content: string;
}
