// What travels between the pages and the back end: every command the pages call,
// with its arguments and its answer, and every event they listen to, with its
// payload. Field names are the back end's own.

type NoArgs = Record<string, never>;
interface Command<A, R> {
  args: A;
  result: R;
}

// ---- Local videos and transcription ----

// A local video file as the back end describes it.
export interface VideoInfo {
  id: string;
  path: string;
  name: string;
  duration_ms: number;
  duration_str: string;
  size_bytes: number;
  size_str: string;
  width: number;
  height: number;
  thumbnail: string | null;
}

// One video's transcript as a batch answers it and as the exports take it.
export interface TranscriptItem {
  video_id: string;
  video_name: string;
  transcript: string | null;
  error: string | null;
  duration_ms: number;
}

export interface BatchTranscription {
  total: number;
  completed: number;
  failed: number;
  results: TranscriptItem[];
}

export interface TranscriptionResult {
  text: string;
  language: string;
  duration_ms: number;
}

export interface VideoProgress {
  video_id: string;
  stage: string;
  progress: number;
  message?: string | null;
  // The transcript, on "completed".
  text?: string;
}

// ---- Share links ----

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

export interface McpConfig {
  zq_mcp_url: string;
  olvarn_mcp_url: string;
  request_interval_ms: number;
  timeout_secs: number;
  max_retries: number;
}

// The values to change; those left out stay as they are.
export interface McpConfigUpdate {
  zqMcpUrl?: string;
  olvarnMcpUrl?: string;
  requestIntervalMs?: number;
  maxRetries?: number;
  timeoutSecs?: number;
}

// ---- Downloads ----

export interface DownloadRequest {
  id: string;
  url: string;
  output_path: string;
  filename: string;
}

export interface DownloadResult {
  download_id: string;
  url: string;
  output_path: string | null;
  success: boolean;
  error: string | null;
}

export interface BatchDownload {
  total: number;
  completed: number;
  failed: number;
  results: DownloadResult[];
}

export interface DownloadProgress {
  download_id: string;
  url: string;
  progress: number;
  status: string;
  error: string | null;
}

// ---- Task queue ----

export interface TaskInfo {
  id: string;
  description: string;
  task_type: string;
  status: string;
  progress: number;
  created_at: string;
  started_at: string | null;
  completed_at: string | null;
  error: string | null;
  result: string | null;
}

export interface QueueStats {
  pending: number;
  running: number;
  completed: number;
  failed: number;
  cancelled: number;
  total: number;
}

export interface TaskProgress {
  task_id: string;
  progress: number;
  status: string;
}

// ---- Knowledge base ----

export interface KbDocument {
  id: string;
  name: string;
  category: string;
  content: string;
  created_at: string;
}

export interface KbSearchHit {
  document: KbDocument;
  relevance: number;
  snippet: string;
}

// ---- AI ----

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

// The structured analysis of a video script.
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

// ---- Settings, models and logs ----

// The back end's settings record, exactly as `get_settings` answers it.
export interface AppSettings {
  default_export_path: string;
  theme: string;
  gpu_enabled: boolean;
  gpu_device_id: number;
  gpu_threads: number;
  gpu_memory_limit: number;
  batch_size: number;
  ai_provider: string;
  kesmia_api_key: string | null;
  openai_api_key: string | null;
  deepseek_api_key: string | null;
  lm_studio_url: string;
  request_interval: number;
  max_retries: number;
}

export interface ModelStatus {
  name: string;
  description: string;
  size_mb: number;
  languages?: string[];
  is_installed: boolean;
}

// One "model-download-progress" or "embedding-model-progress" payload.
export interface ModelProgress {
  file_name: string;
  downloaded_bytes: number;
  total_bytes: number;
  progress: number;
  status: "downloading" | "completed" | "failed" | string;
}

export interface LogEntry {
  timestamp: string;
  level: string;
  message: string;
}

// ---- The host's own window, dialogs and downloads ----

export interface WindowSize {
  width: number;
  height: number;
}

// A download that the page started has ended. `url` is the address the page offered
// (its object URL); `path` and `file_name` name the file written, null when none was;
// `error` says why not.
export interface DownloadOutcome {
  url: string;
  ok: boolean;
  path: string | null;
  file_name: string | null;
  error: string | null;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface AskArgs {
  message: string;
  title?: string;
  kind?: "info" | "warning" | "error";
  yesButtonLabel?: string;
  noButtonLabel?: string;
}

interface TranscriptExport {
  videos: TranscriptItem[];
  outputPath: string;
}

type WindowCommand<R> = Command<{ label: string }, R>;

export interface Commands {
  // Local videos
  get_videos_info: Command<{ paths: string[] }, VideoInfo[] | null>;
  transcribe_video: Command<{ videoPath: string; videoId: string }, TranscriptionResult>;
  transcribe_videos_batch: Command<{ videos: Omit<VideoInfo, "thumbnail">[]; maxConcurrent: number }, BatchTranscription>;
  // The path written.
  export_transcripts_to_docx: Command<TranscriptExport, string>;
  export_transcripts_to_txt: Command<TranscriptExport, string>;
  // Share links
  parse_zaliqo_links_batch: Command<{ links: string[] }, BatchParseResult>;
  extract_zaliqo_content: Command<{ url: string; filename: string }, string>;
  check_zq_mcp_health: Command<NoArgs, boolean>;
  check_olvarn_mcp_health: Command<NoArgs, boolean>;
  get_mcp_config: Command<NoArgs, McpConfig>;
  update_mcp_config: Command<McpConfigUpdate, null>;
  // Downloads; the single one answers the path written.
  download_video: Command<{ downloadId: string; url: string; outputPath: string }, string>;
  download_videos_batch: Command<{ tasks: DownloadRequest[] }, BatchDownload>;
  // Task queue
  list_pending_tasks: Command<NoArgs, TaskInfo[] | null>;
  list_task_history: Command<NoArgs, TaskInfo[] | null>;
  get_queue_stats: Command<NoArgs, QueueStats | null>;
  get_current_task: Command<NoArgs, TaskInfo | null>;
  pause_task: Command<{ taskId: string }, null>;
  resume_task: Command<{ taskId: string }, null>;
  cancel_task: Command<{ taskId: string }, null>;
  clear_task_history: Command<NoArgs, null>;
  clear_pending_tasks: Command<NoArgs, null>;
  // Knowledge base
  init_knowledge_base: Command<{ dbPath: string }, null>;
  add_document_to_kb: Command<{ filePath: string; category: string }, KbDocument>;
  search_knowledge_base: Command<{ query: string; limit: number }, KbSearchHit[] | null>;
  delete_document_from_kb: Command<{ documentId: string }, null>;
  list_documents: Command<{ category: string | null }, KbDocument[] | null>;
  export_knowledge_base: Command<{ exportPath: string }, null>;
  import_knowledge_base: Command<{ importPath: string }, null>;
  clear_knowledge_base: Command<NoArgs, null>;
  // AI
  analyze_content: Command<{ content: string }, AnalysisResult>;
  chat_with_ai: Command<{ messages: ChatMessage[]; contextContent: string }, string>;
  check_lm_studio: Command<NoArgs, boolean>;
  // Settings
  get_settings: Command<NoArgs, AppSettings | null>;
  save_settings: Command<{ settings: AppSettings }, null>;
  check_agreement_accepted: Command<NoArgs, boolean>;
  save_agreement_accepted: Command<NoArgs, null>;
  exit_app: Command<NoArgs, null>;
  // Models
  get_model_status: Command<NoArgs, ModelStatus>;
  download_model: Command<NoArgs, null>;
  open_models_dir: Command<NoArgs, null>;
  delete_asr_model: Command<NoArgs, null>;
  get_embedding_model_status: Command<NoArgs, ModelStatus>;
  download_embedding_model: Command<NoArgs, null>;
  open_embedding_models_dir: Command<NoArgs, null>;
  delete_embedding_model: Command<NoArgs, null>;
  // Logs
  get_logs: Command<{ limit: number; level: string | null }, LogEntry[] | null>;
  open_logs_dir: Command<NoArgs, null>;
  // The host's window and dialogs
  "plugin:window|is_maximized": WindowCommand<boolean>;
  "plugin:window|minimize": WindowCommand<null>;
  "plugin:window|toggle_maximize": WindowCommand<null>;
  "plugin:window|close": WindowCommand<null>;
  // One path, several for a multiple choice; null when cancelled.
  "plugin:dialog|open": Command<{ options: OpenDialogOptions }, string[] | string | null>;
  "plugin:dialog|save": Command<{ options: SaveDialogOptions }, string | null>;
  // True when the OK button was chosen.
  "plugin:dialog|ask": Command<AskArgs, boolean>;
}

export interface ServicePortTaken {
  service: string;
  port: number;
  message: string;
}

export interface Events {
  "video-process-progress": VideoProgress;
  "mcp:parse-progress": ParseProgress;
  "video-download-progress": DownloadProgress;
  "task-progress": TaskProgress;
  "task-completed": { task_id: string; result: string | null };
  "task-failed": { task_id: string; error: string };
  "model-download-progress": ModelProgress;
  "embedding-model-progress": ModelProgress;
  // The tray's menu asks for a page by its path ("/tasks").
  navigate: string;
  "pelmora:window-resized": WindowSize;
  "pelmora:download-finished": DownloadOutcome;
  // A local service did not start at start-up: something else holds its port.
  "pelmora:service-port-taken": ServicePortTaken;
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type ResultOf<C extends CommandName> = Commands[C]["result"];
export type EventName = keyof Events;
// Commands without arguments may be called without an argument object.
export type ArgsParam<C extends CommandName> = NoArgs extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];
