import { invoke } from "../../bridge/invoke";
import type { KbDocument, KbSearchHit } from "../../bridge/wire";
import { create } from "zustand";

export interface KnowledgeBaseState {
  documents: KbDocument[];
  searchResults: KbSearchHit[];
  // On while any action's command runs, not only the one that started last.
  isLoading: boolean;
  error: string | null;
  selectedCategory: string | null;
  // Commands under way; `isLoading` while any runs.
  running: number;
  initKnowledgeBase: (dbPath: string) => Promise<void>;
  addDocument: (filePath: string, category: string) => Promise<void>;
  searchKnowledgeBase: (query: string, limit?: number) => Promise<void>;
  deleteDocument: (id: string) => Promise<void>;
  listDocuments: (category?: string | null) => Promise<void>;
  exportKnowledgeBase: (exportPath: string) => Promise<void>;
  importKnowledgeBase: (importPath: string) => Promise<void>;
  setSelectedCategory: (category: string | null) => void;
  clearError: () => void;
}

const asList = <T>(answer: T[] | null): T[] => answer ?? [];

export const useKnowledgeBaseStore = create<KnowledgeBaseState>()((set, get) => {
  // Only the list fetch asked for last may replace `documents`: category clicks can
  // overlap, and an older answer arriving late would show the wrong category.
  let latestList = 0;

  // Runs one command with the shared flag; a failure leaves its text in `error`
  // and goes on to the caller, which decides whether to pass it further.
  const track = async <T>(call: () => Promise<T>, isCurrent: () => boolean = () => true): Promise<T> => {
    set((state) => ({ running: state.running + 1, isLoading: true, error: null }));
    try {
      return await call();
    } catch (error) {
      if (isCurrent()) set({ error: String(error) });
      throw error;
    } finally {
      set((state) => ({ running: state.running - 1, isLoading: state.running > 1 }));
    }
  };
  const settle = (work: Promise<unknown>) => work.then(
    () => undefined,
    () => undefined,
  );

  return {
    documents: [],
    searchResults: [],
    isLoading: false,
    error: null,
    selectedCategory: null,
    running: 0,

    initKnowledgeBase: (dbPath) =>
      settle(
        track(async () => {
          await invoke("init_knowledge_base", { dbPath });
          await get().listDocuments();
        }),
      ),

    addDocument: async (filePath, category) => {
      const document = await track(() => invoke("add_document_to_kb", { filePath, category }));
      set((state) => ({ documents: [...state.documents, document] }));
    },

    searchKnowledgeBase: (query, limit = 10) =>
      settle(
        track(async () => {
          const hits = await invoke("search_knowledge_base", { query, limit });
          set({ searchResults: asList(hits) });
        }),
      ),

    deleteDocument: async (id) => {
      await track(() => invoke("delete_document_from_kb", { documentId: id }));
      set((state) => ({ documents: state.documents.filter((document) => document.id !== id) }));
    },

    listDocuments: (category) => {
      const request = ++latestList;
      const isCurrent = () => request === latestList;
      return settle(
        track(async () => {
          const documents = await invoke("list_documents", { category: category || null });
          if (isCurrent()) set({ documents: asList(documents) });
        }, isCurrent),
      );
    },

    exportKnowledgeBase: async (exportPath) => {
      await track(() => invoke("export_knowledge_base", { exportPath }));
    },

    importKnowledgeBase: async (importPath) => {
      await track(async () => {
        await invoke("import_knowledge_base", { importPath });
        await get().listDocuments();
      });
    },

    setSelectedCategory: (category) => {
      set({ selectedCategory: category });
      void get().listDocuments(category);
    },

    clearError: () => set({ error: null }),
  };
});
