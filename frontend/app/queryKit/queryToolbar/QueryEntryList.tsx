// One list of the load and history dialogs: entries with previews, a delete button each, and
// an end marker that asks for the next page as it scrolls into view.
import type { ReactNode } from "react";
import { Badge } from "../../shared/ui/Badge.tsx";
import { Button } from "../../shared/ui/Button.tsx";
import { previewLines, shortTime, type PreviewSource } from "./queryPreview.ts";
import { useInfiniteScroll } from "./useInfiniteScroll.ts";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";
import { CloseIcon } from "../../shared/ui/icons.tsx";

export interface ListEntry extends PreviewSource {
  id: string;
  name: string;
  badge: string;
  time: unknown;
  database?: string;
  collection?: string;
  description?: string;
}

export interface QueryEntryListProps {
  entries: ListEntry[];
  loading: boolean;
  hasNext: boolean;
  endText: string;
  empty: ReactNode;
  deleteLabel: (name: string) => string;
  onChoose: (id: string) => void;
  onDelete: (id: string) => void;
  onMore: () => void;
}

export function QueryEntryList({ entries, loading, hasNext, endText, empty, deleteLabel, onChoose, onDelete, onMore }: QueryEntryListProps) {
  const sentinel = useInfiniteScroll(hasNext && !loading, onMore);
  if (entries.length === 0 && !loading) return <div className="tw-query-list__empty">{empty}</div>;
  return (
    <div className="tw-query-list" role="list" style={{ maxHeight: "min(60vh, 240px)", overflowY: "auto" }}>
      {entries.map((entry) => (
        <div
          key={entry.id}
          role="listitem"
          tabIndex={0}
          className="tw-query-list__entry"
          data-testid="query-list-entry"
          onClick={() => onChoose(entry.id)}
          onKeyDown={(event) => {
            if (event.key === "Enter" || event.key === " ") {
              event.preventDefault();
              onChoose(entry.id);
            }
          }}
        >
          <div className="tw-query-list__head">
            <strong>{entry.name}</strong> <Badge variant="secondary">{entry.badge}</Badge> <span>{shortTime(entry.time)}</span>
            <Button
              variant="ghost"
              size="icon"
              aria-label={deleteLabel(entry.name)}
              title={T.deleteQueryTooltip}
              onClick={(event) => {
                event.stopPropagation();
                onDelete(entry.id);
              }}
            >
              <CloseIcon />
            </Button>
          </div>
          {entry.database || entry.collection ? (
            <div>
              {T.target} {entry.database}
              {entry.collection ? `.${entry.collection}` : ""}
            </div>
          ) : null}
          {previewLines(entry).map(([label, text]) => (
            <div key={label}>
              <span>{label}</span> <code>{text}</code>
            </div>
          ))}
          {entry.description ? <p>{entry.description}</p> : null}
        </div>
      ))}
      <div ref={sentinel} data-testid="query-list-end" style={{ minHeight: 1 }} />
      {loading ? <p>{T.loadingMore}</p> : null}
      {!loading && !hasNext && entries.length > 0 ? <p>{endText}</p> : null}
    </div>
  );
}
