import { memo } from "react";
import { FileText, Trash2 } from "../../components/icons";
import { RenderCount } from "../../components/list/RenderCount";
import { Button } from "../../components/ui/button";
import { Card, CardContent } from "../../components/ui/card";
import { documentTimeText, excerptOf, shownText } from "./documentText";
import type { KbDocument } from "../../bridge/wire";

// `onDelete` takes the document's id: one function serves every card.
export const DocumentCard = memo(function DocumentCard({
  document,
  onDelete,
}: {
  document: KbDocument;
  onDelete: (id: string) => void;
}) {
  return (
    <RenderCount id={document.id}>
      <Card data-document-id={document.id} className="h-full hover:border-ink-300">
        <CardContent className="space-y-2 p-4">
          <div className="flex items-center gap-2">
            <FileText className="h-4 w-4 shrink-0 text-action" />
            <h3 className="min-w-0 flex-1 truncate text-sm font-bold">{shownText(document.name)}</h3>
            <Button variant="ghost" size="sm" aria-label="删除文档" onClick={() => onDelete(document.id)} className="h-7 w-7 px-0">
              <Trash2 className="text-danger-500" />
            </Button>
          </div>
          <p className="text-xs text-ink-500">{shownText(document.category)}</p>
          <p className="line-clamp-3 text-[13px] leading-relaxed text-ink-600">{excerptOf(document.content)}</p>
          <p className="text-xs text-ink-400">{documentTimeText(document.created_at)}</p>
        </CardContent>
      </Card>
    </RenderCount>
  );
});

export function DocumentPlaceholder() {
  return (
    <Card data-placeholder="" className="p-4">
      <div className="flex gap-4">
        <div className="h-16 w-24 shrink-0 animate-pulse rounded-lg bg-ink-100" />
        <div className="flex-1 space-y-2 py-1">
          <div className="h-3 w-3/4 animate-pulse rounded bg-ink-100" />
          <div className="h-3 w-1/2 animate-pulse rounded bg-ink-100" />
          <div className="h-3 w-1/4 animate-pulse rounded bg-ink-100" />
        </div>
      </div>
    </Card>
  );
}
