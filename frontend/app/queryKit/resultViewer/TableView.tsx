import { useEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { toast } from "../../shared/toast/toastCenter.ts";
import { DOCUMENT_ACTION_TEXTS } from "./documentActions.tsx";
import { Highlighted, type FindState } from "./FindBar.tsx";
import { exactCopyText, markerDisplayText } from "../../shared/documents/markers.ts";
import { contains } from "./resultFind.ts";
import { TABLE_ROW_CAP, TABLE_COLUMN_CAP, cellText, clampWidth, explorable, valueAtPath, valueKind, columnWidth, tableColumns } from "./resultRows.ts";
import { RESULT_TEXTS } from "./resultTexts.ts";
import type { SelectionProps } from "./useDocumentSelection.ts";
import { useWindowedRows } from "./useWindowedRows.ts";
import { CopyIcon, EditIcon, EyeIcon, TrashIcon } from "../../shared/ui/icons.tsx";

type Row = Record<string, unknown>;

async function copyText(text: string) {
  try {
    await navigator.clipboard.writeText(text);
    toast({ title: RESULT_TEXTS.copied, description: RESULT_TEXTS.copiedDescription, duration: 2000 });
  } catch {
    toast({ title: RESULT_TEXTS.copyFailed, description: RESULT_TEXTS.copyFailedDescription, variant: "destructive" });
  }
}

function exactCellText(row: Row, column: string, exact: unknown): string {
  const source = exact && typeof exact === "object" && column in (exact as Row) ? (exact as Row)[column] : row[column];
  return exactCopyText(source);
}

// Widths a user dragged, per tab: they outlive a change of view or of page.
const draggedWidths = new Map<string, Record<string, number>>();

export function TableView({ rows, exact, find, matches, editing, selected, onSelect, path, onExplore, onPath, rowActions, widthKey }: {
  /** Where dragged widths are kept (the tab); without one they last as long as the table. */
  widthKey?: string | undefined;
  rowActions: { view: (index: number) => void; edit: (index: number) => void; remove: (index: number) => void };
  rows: Row[];
  exact: unknown[] | undefined;
  find: FindState;
  matches: number[];
  path: string[];
  onExplore: (member: string) => void;
  onPath: (path: string[]) => void;
} & SelectionProps) {
  const allColumns = useMemo(() => tableColumns(rows), [rows]);
  const columns = useMemo(() => allColumns.slice(0, TABLE_COLUMN_CAP), [allColumns]);
  const computed = useMemo(() => Object.fromEntries(columns.map((c) => [c, columnWidth(c, rows)])), [columns, rows]);
  const [resized, setResizedState] = useState<Record<string, number>>(() => (widthKey ? draggedWidths.get(widthKey) : undefined) ?? {});
  const setResized = (next: (current: Record<string, number>) => Record<string, number>) =>
    setResizedState((current) => {
      const widths = next(current);
      if (widthKey) draggedWidths.set(widthKey, widths);
      return widths;
    });
  const width = (column: string) => resized[column] ?? computed[column]!;
  const shown = rows.slice(0, TABLE_ROW_CAP);
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, before, after, rowHeight } = useWindowedRows(scroller, shown.length, "tbody tr[data-row]");
  const currentRow = find.current >= 0 ? matches[find.current] : undefined;
  const matching = useMemo(() => new Set(matches), [matches]);

  // The current matching row comes into view with its first matching cell focused.
  useEffect(() => {
    const element = scroller.current;
    if (currentRow === undefined || !element) return;
    const top = currentRow * rowHeight;
    if (top < element.scrollTop || top + rowHeight > element.scrollTop + element.clientHeight) element.scrollTop = Math.max(0, top - rowHeight);
    const timer = setTimeout(() => {
      const cells = element.querySelectorAll<HTMLElement>(`tr[data-row="${currentRow}"] td[data-column]`);
      [...cells].find((cell) => contains(cell.textContent ?? "", find))?.focus({ preventScroll: true });
    }, 0);
    return () => clearTimeout(timer);
  }, [currentRow, rowHeight, find]);

  const onKeyDown = (event: KeyboardEvent<HTMLTableCellElement>, text: () => string) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "c" && !window.getSelection()?.toString()) {
      event.preventDefault();
      void copyText(text());
    }
  };

  const startResize = (column: string, startX: number) => {
    const startWidth = width(column);
    const move = (event: PointerEvent) => setResized((current) => ({ ...current, [column]: clampWidth(column, startWidth + event.clientX - startX) }));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div ref={scroller} className="tw-result-table" data-testid="result-table" style={{ overflow: "auto", height: "100%" }}>
      {path.length > 0 ? (
        <nav className="tw-nested-path" aria-label="Nested path" data-testid="nested-path">
          <span>{RESULT_TEXTS.path}</span>{" "}
          <button type="button" onClick={() => onPath([])}>
            {RESULT_TEXTS.documentRoot}
          </button>
          {path.map((segment, i) => (
            <span key={i}>
              {" / "}
              <button type="button" onClick={() => onPath(path.slice(0, i + 1))} data-index-segment={/^\d+$/.test(segment) ? "" : undefined}>
                {/^\d+$/.test(segment) ? `[${segment}]` : segment}
              </button>
            </span>
          ))}
        </nav>
      ) : null}
      {/* Column widths are the cols': the table is exactly as wide as they add up to, so a drag widens one column and no other. */}
      <table style={{ tableLayout: "fixed", borderCollapse: "separate", borderSpacing: 0, width: columns.reduce((sum, column) => sum + width(column), editing ? ACTIONS_COLUMN_PX : 0) }}>
        <colgroup>
          {columns.map((column) => (
            <col key={column} style={{ width: width(column) }} />
          ))}
          {editing ? <col style={{ width: ACTIONS_COLUMN_PX }} /> : null}
        </colgroup>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column} data-column={column} className={column === "_id" ? "tw-sticky-left" : undefined} style={{ width: width(column) }}>
                {column}
                <span
                  role="separator"
                  aria-orientation="vertical"
                  aria-label={`Drag to resize ${column}`}
                  title={`Drag to resize ${column}`}
                  className="tw-column-resize"
                  style={{ position: "absolute", right: 0, top: 0, bottom: 0, width: 6, cursor: "col-resize" }}
                  onPointerDown={(event) => {
                    event.preventDefault();
                    startResize(column, event.clientX);
                  }}
                />
              </th>
            ))}
            {editing ? <th className="tw-row-actions tw-sticky-right" style={{ width: ACTIONS_COLUMN_PX }} aria-label="Actions" /> : null}
          </tr>
        </thead>
        <tbody>
          {before > 0 ? <tr style={{ height: before }} aria-hidden="true" /> : null}
          {shown.slice(first, last).map((row, offset) => {
            const index = first + offset;
            const documentIndex = typeof row.__parent_doc_index === "number" ? row.__parent_doc_index : index;
            const exactRow = exact ? valueAtPath(exact[documentIndex], path) : undefined;
            return (
              <tr
                key={index}
                data-row={index}
                data-document-index={documentIndex}
                aria-selected={editing ? selected.has(documentIndex) : undefined}
                className={[selected.has(documentIndex) ? "tw-row-selected" : "", matching.has(index) ? "tw-find-row" : ""].join(" ").trim() || undefined}
                onClick={(event) => {
                  if (!editing || (event.target as HTMLElement).closest("button")) return;
                  if (event.ctrlKey || event.metaKey || event.shiftKey) window.getSelection()?.removeAllRanges();
                  onSelect(documentIndex, event);
                }}
              >
                {columns.map((column) => {
                  // The exact text is worked out only when it is copied, not for every scrolled row.
                  const text = () => {
                    try {
                      return exactCellText(row, column, exactRow);
                    } catch {
                      return markerDisplayText(row[column]);
                    }
                  };
                  const shownText = cellText(markerDisplayText(row[column]));
                  const chip = explorable(row[column]);
                  const style: CSSProperties = { width: width(column), maxWidth: width(column), overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" };
                  return (
                    <td key={column} tabIndex={0} style={style} className={column === "_id" ? "tw-sticky-left" : undefined} data-column={column} onKeyDown={(event) => onKeyDown(event, text)}>
                      {chip ? (
                        <button type="button" className="tw-explore-chip" title={RESULT_TEXTS.explore} onClick={() => onExplore(column)}>
                          {chip}
                        </button>
                      ) : (
                        <span className="tw-value" data-kind={valueKind(row[column])}>{find.query && matching.has(index) ? <Highlighted text={shownText} find={find} strong={index === currentRow} /> : shownText}</span>
                      )}
                      <button
                        type="button"
                        className="tw-result-table__copy"
                        aria-label={column === "_id" ? RESULT_TEXTS.copyId : RESULT_TEXTS.copyValue}
                        title={column === "_id" ? RESULT_TEXTS.copyId : RESULT_TEXTS.copyValue}
                        onClick={() => void copyText(text())}
                      >
                        <CopyIcon size={12} />
                      </button>
                    </td>
                  );
                })}
                {editing ? (
                  <td className="tw-row-actions tw-sticky-right">
                    <button type="button" aria-label={DOCUMENT_ACTION_TEXTS.viewDocument} title={DOCUMENT_ACTION_TEXTS.viewDocument} onClick={() => rowActions.view(documentIndex)}>
                      <EyeIcon />
                    </button>
                    <button type="button" aria-label={DOCUMENT_ACTION_TEXTS.editDocument} title={DOCUMENT_ACTION_TEXTS.editDocument} onClick={() => rowActions.edit(documentIndex)}>
                      <EditIcon />
                    </button>
                    <button type="button" aria-label={DOCUMENT_ACTION_TEXTS.deleteDocument} title={DOCUMENT_ACTION_TEXTS.deleteDocument} onClick={() => rowActions.remove(documentIndex)}>
                      <TrashIcon />
                    </button>
                  </td>
                ) : null}
              </tr>
            );
          })}
          {after > 0 ? <tr style={{ height: after }} aria-hidden="true" /> : null}
        </tbody>
      </table>
      {rows.length === 0 ? <p>{RESULT_TEXTS.noDocuments}</p> : null}
      {rows.length > TABLE_ROW_CAP ? <p>{RESULT_TEXTS.moreRows(rows.length - TABLE_ROW_CAP)}</p> : null}
      {allColumns.length > TABLE_COLUMN_CAP ? <p data-testid="more-columns">{RESULT_TEXTS.moreColumns(allColumns.length - TABLE_COLUMN_CAP)}</p> : null}
    </div>
  );
}

// The row actions' column stands at the right: after the last column, or pinned to the view's
// right edge while a wide table scrolls under it.
const ACTIONS_COLUMN_PX = 120;
