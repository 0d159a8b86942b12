import { useEffect, useMemo, useState } from "react";
import { open } from "../bridge/dialog";
import { FolderOpen, LoaderCircle, Upload } from "../components/icons";
import { Search } from "lucide-react";
import { WindowedList } from "../components/list/WindowedList";
import { Button } from "../components/ui/button";
import { Card } from "../components/ui/card";
import { Input } from "../components/ui/input";
import { categoriesOf } from "./knowledgeBase/documentText";
import { DocumentCard, DocumentPlaceholder } from "./knowledgeBase/DocumentCard";
import type { KbDocument } from "../bridge/wire";
import { useKnowledgeBaseStore } from "./knowledgeBase/knowledgeBaseStore";
import { rowsOf, useGridColumns } from "./knowledgeBase/useGridColumns";

const store = useKnowledgeBaseStore.getState;
const PLACEHOLDERS = [0, 1, 2, 3, 4, 5];
const GRID = "grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3";
const deleteDocument = (id: string) => void store().deleteDocument(id);
// Rows of the grid, windowed like any long list; a row's key is its place.
const rowKey = (_row: KbDocument[], index: number) => index;
const documentRow = (row: KbDocument[]) => (
  <div className={GRID}>
    {row.map((document) => (
      <DocumentCard key={document.id} document={document} onDelete={deleteDocument} />
    ))}
  </div>
);

export function KnowledgeBase() {
  const documents = useKnowledgeBaseStore((state) => state.documents);
  const searchResults = useKnowledgeBaseStore((state) => state.searchResults);
  const isLoading = useKnowledgeBaseStore((state) => state.isLoading);
  const error = useKnowledgeBaseStore((state) => state.error);
  const selectedCategory = useKnowledgeBaseStore((state) => state.selectedCategory);
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState("通用");
  const [searchMode, setSearchMode] = useState(false);
  const columns = useGridColumns();

  // Every visit opens the knowledge base anew and lists all its documents.
  useEffect(() => {
    void store().initKnowledgeBase("");
  }, []);

  const upload = async () => {
    const path = await open({ multiple: false, filters: [{ name: "文档", extensions: ["txt", "docx", "pdf"] }] });
    if (typeof path !== "string") return;
    try {
      await store().addDocument(path, category);
    } catch (failure) {
      console.error("添加文档失败:", failure);
    }
  };

  const search = () => {
    if (query.trim() === "") return;
    setSearchMode(true);
    void store().searchKnowledgeBase(query);
  };

  const clearSearch = () => {
    setSearchMode(false);
    setQuery("");
    void store().listDocuments();
  };

  const shown = useMemo(() => (searchMode ? searchResults.map((hit) => hit.document) : documents), [searchMode, searchResults, documents]);
  const rows = useMemo(() => rowsOf(shown, columns), [shown, columns]);
  const categoryButton = (label: string, value: string | null) => (
    <Button
      key={`category-${value ?? "\u0000all"}`}
      size="sm"
      variant={selectedCategory === value ? "default" : "outline"}
      aria-pressed={selectedCategory === value}
      onClick={() => store().setSelectedCategory(value)}
    >
      {label}
    </Button>
  );

  return (
    <div className="space-y-6">
      <div className="flex items-center justify-between">
        <h1 className="text-2xl font-bold text-ink-900">知识库管理</h1>
        <Button onClick={() => void upload()} disabled={isLoading}>
          <Upload />
          上传文档
        </Button>
      </div>

      {error && (
        <Card role="alert" className="border-danger-200 bg-danger-50 p-4">
          <p className="whitespace-pre-wrap break-all text-sm text-danger-600">{error}</p>
          <Button variant="outline" size="sm" className="mt-3" onClick={store().clearError}>
            关闭
          </Button>
        </Card>
      )}

      <Card className="space-y-3 p-4">
        <Input
          aria-label="分类"
          className="w-48"
          placeholder="输入分类名称"
          value={category}
          onChange={(event) => setCategory(event.target.value)}
        />
        <div className="flex gap-2">
          <Input
            aria-label="搜索"
            className="flex-1"
            placeholder="搜索知识库..."
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") search();
            }}
          />
          <Button className="h-10" onClick={search} disabled={isLoading}>
            {isLoading ? <LoaderCircle className="animate-spin" /> : <Search />}
            搜索
          </Button>
          {searchMode && (
            <Button variant="outline" className="h-10" onClick={clearSearch}>
              清除搜索
            </Button>
          )}
        </div>
      </Card>

      <div data-categories="" className="flex flex-wrap gap-2">
        {categoryButton("全部", null)}
        {categoriesOf(documents).map((name) => categoryButton(name, name))}
      </div>

      {isLoading ? (
        <div data-grid="" className={GRID}>
          {PLACEHOLDERS.map((n) => (
            <DocumentPlaceholder key={n} />
          ))}
        </div>
      ) : (
        <div data-grid="" data-count={shown.length}>
          <WindowedList name="documents" items={rows} itemKey={rowKey} estimateSize={150} gap={16} renderItem={documentRow} />
        </div>
      )}

      {documents.length === 0 && !isLoading && (
        <div className="flex flex-col items-center justify-center gap-4 py-12 text-ink-400">
          <FolderOpen className="h-16 w-16 opacity-50" />
          <p className="text-sm">暂无文档，点击上传按钮添加文档到知识库</p>
        </div>
      )}
    </div>
  );
}
