import { sqlService } from "../../features/sql/api/sqlService.ts";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type DragEvent, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { useCollectionStore } from "../../state/collectionStore.ts";
import { useConnectionStore } from "../../state/connectionStore.ts";
import { resultKey } from "../../state/queryResults.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { Button } from "../../shared/ui/Button.tsx";
import { exactCopyText, isStructuredMarker, markerDisplayText, writeDocumentsText } from "../../shared/documents/markers.ts";
import { useRawQueryStore } from "../../state/rawQueryStore.ts";
import { documentIdAt, idKey, selectedDocuments } from "./jsonSelection.ts";
import { useWindowedRows } from "./useWindowedRows.ts";
import { DOCUMENT_ACTION_TEXTS, useDocumentActions } from "./documentActions.tsx";
import { documentIdText, markerBsonType, readFieldText } from "../../shared/documents/typedValues.ts";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog.tsx";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "../../shared/ui/ContextMenu.tsx";
import { contains, findInRows, findInText, findInTree, JSON_FIND_DELAY_MS, matchCounter, pathAncestors, stepMatch, TREE_SCROLL_DELAY_MS, type FindOptions } from "./resultFind.ts";
import {
  TABLE_ROW_CAP,
  TABLE_COLUMN_CAP,
  cellText,
  clampWidth,
  explorable,
  nestedPathKey,
  nestedRows,
  readNestedPath,
  valueAtPath,
  writeNestedPath,
  columnWidth,
  tableColumns,
  tableRows,
  treeNode,
  type TreeNode,
} from "./resultRows.ts";
import { CopyIcon, TrashIcon, EyeIcon } from "../../shared/ui/ActionIcons.tsx";
import { queryProfiler } from "../../shared/diagnostics/queryProfiler.ts";

import type { ViewMode } from "./viewMode.ts";
export type { ViewMode };

export const RESULT_TEXTS = {
  noDocuments: "No documents found.",
  moreRows: (n: number) => `${n} more rows not shown. Refine your query to see more data.`,
  moreColumns: (n: number) => `${n} more columns not shown. Use a projection to see the other fields.`,
  countDocuments: "Count Documents",
  documentCount: (n: number) => `${n} ${n === 1 ? "Document" : "Documents"}`,
  copied: "Copied to clipboard",
  copiedDescription: "The complete cell value has been copied.",
  copyFailed: "Unable to copy value",
  copyFailedDescription: "Check clipboard access and try again.",
  copyId: "Copy ID",
  copyValue: "Copy value (⌘C / Ctrl+C)",
  findPlaceholder: "Find in results...",
  previousMatch: "Previous match",
  nextMatch: "Next match",
  closeSearch: "Close search",
  matchCase: "Match case",
  path: "Path:",
  documentsSelected: (n: number) => `${n} ${n === 1 ? "document" : "documents"} selected`,
  clearSelection: "Clear selection (Esc)",
  selectionHint: "Right-click on any document to view or edit • Select text containing documents for bulk actions • Ctrl+A to select all • Esc to clear",
  documentRoot: "Document Root",
  explore: "Click to explore nested data",
} as const;

interface FindState extends FindOptions {
  open: boolean;
  /** Index of the current match, -1 before the first move. */
  current: number;
}
const CLOSED_FIND: FindState = { open: false, query: "", matchCase: false, current: -1 };

/** Text with each occurrence of the query marked; the current one more strongly. */
function Highlighted({ text, find, strong = false }: { text: string; find: FindOptions; strong?: boolean }): ReactNode {
  const hits = findInText(text, find);
  if (hits.length === 0) return text;
  const parts: ReactNode[] = [];
  let at = 0;
  for (const hit of hits) {
    parts.push(text.slice(at, hit));
    parts.push(
      <mark key={hit} className={strong ? "tw-find-current" : "tw-find-hit"} data-find={strong ? "current" : "hit"}>
        {text.slice(hit, hit + find.query.length)}
      </mark>,
    );
    at = hit + find.query.length;
  }
  parts.push(text.slice(at));
  return parts;
}

function FindBar({ state, count, onChange, onStep, onClose }: { state: FindState; count: number; onChange: (next: Partial<FindState>) => void; onStep: (direction: 1 | -1) => void; onClose: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const keys = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      onStep(event.shiftKey ? -1 : 1);
    } else if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    }
  };
  return (
    <div className="tw-find-bar" role="search" onKeyDown={keys}>
      <input ref={input} aria-label={RESULT_TEXTS.findPlaceholder} placeholder={RESULT_TEXTS.findPlaceholder} value={state.query} onChange={(event) => onChange({ query: event.target.value, current: -1 })} />
      <label>
        <input type="checkbox" checked={state.matchCase} onChange={(event) => onChange({ matchCase: event.target.checked, current: -1 })} />
        {RESULT_TEXTS.matchCase}
      </label>
      <span data-testid="find-counter">{state.query ? matchCounter(state.current < 0 ? (count > 0 ? 0 : -1) : state.current, count) : ""}</span>
      <button type="button" aria-label={RESULT_TEXTS.previousMatch} title={RESULT_TEXTS.previousMatch} onClick={() => onStep(-1)} disabled={count === 0}>
        ↑
      </button>
      <button type="button" aria-label={RESULT_TEXTS.nextMatch} title={RESULT_TEXTS.nextMatch} onClick={() => onStep(1)} disabled={count === 0}>
        ↓
      </button>
      <button type="button" aria-label={RESULT_TEXTS.closeSearch} title={RESULT_TEXTS.closeSearch} onClick={onClose}>
        ✕
      </button>
    </div>
  );
}

export interface ResultViewerProps {
  data: unknown[];
  mode?: ViewMode;
  height?: string;
  connectionId?: string;
  database?: string;
  collection?: string;
  tabId?: string;
  enableContextMenu?: boolean;
  pageSize?: number;
  executionTime?: number;
  skip?: string;
  onRefresh?: () => void;
  showFooter?: boolean;
  isSqlQuery?: boolean;
  sqlQuery?: string;
  enableDraggable?: boolean;
}

type Row = Record<string, unknown>;

// Exact copy texts and type schemas belong to the very list the store holds for this tab.
function useResultExtras(props: ResultViewerProps) {
  const { tabId, connectionId, database, collection, data } = props;
  const metadata = useConnectionStore((s) =>
    tabId && connectionId && database !== undefined && collection !== undefined
      ? s.documentMetadata[tabId]?.[resultKey(connectionId, database, collection)]
      : undefined,
  );
  const clipboard = metadata?.clipboardSourceData === data ? metadata.clipboardData : undefined;
  const types = metadata?.resultTypeSourceData === data ? metadata.resultTypes : undefined;
  return { clipboard, types, schemas: metadata?.resultTypeSchemas };
}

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

function TableView({ rows, exact, find, matches, editing, selected, onSelect, path, onExplore, onPath, rowActions }: {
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
  const [resized, setResized] = useState<Record<string, number>>({});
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
      <table style={{ tableLayout: "fixed", borderCollapse: "collapse" }}>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column} data-column={column} style={{ width: width(column), position: column === "_id" ? "sticky" : "relative", left: column === "_id" ? 0 : undefined }}>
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
            {editing ? <th style={{ width: ACTIONS_COLUMN_PX, position: "sticky", right: 0 }} aria-label="Actions" /> : null}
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
                    <td key={column} tabIndex={0} style={style} data-column={column} onKeyDown={(event) => onKeyDown(event, text)}>
                      {chip ? (
                        <button type="button" className="tw-explore-chip" title={RESULT_TEXTS.explore} onClick={() => onExplore(column)}>
                          {chip}
                        </button>
                      ) : (
                        <span>{find.query && matching.has(index) ? <Highlighted text={shownText} find={find} strong={index === currentRow} /> : shownText}</span>
                      )}
                      <button
                        type="button"
                        className="tw-result-table__copy"
                        aria-label={column === "_id" ? RESULT_TEXTS.copyId : RESULT_TEXTS.copyValue}
                        title={column === "_id" ? RESULT_TEXTS.copyId : RESULT_TEXTS.copyValue}
                        onClick={() => void copyText(text())}
                      >
                        <CopyIcon />
                      </button>
                    </td>
                  );
                })}
                {editing ? (
                  <td className="tw-row-actions" style={{ width: ACTIONS_COLUMN_PX, position: "sticky", right: 0, whiteSpace: "nowrap" }}>
                    <button type="button" aria-label={DOCUMENT_ACTION_TEXTS.viewDocument} title={DOCUMENT_ACTION_TEXTS.viewDocument} onClick={() => rowActions.view(documentIndex)}>
                      <EyeIcon />
                    </button>
                    <button type="button" aria-label={DOCUMENT_ACTION_TEXTS.editDocument} title={DOCUMENT_ACTION_TEXTS.editDocument} onClick={() => rowActions.edit(documentIndex)}>
                      ✎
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

const ACTIONS_COLUMN_PX = 120;

function flatten(nodes: TreeNode[], expanded: ReadonlySet<string>, depth: number, out: Array<{ node: TreeNode; depth: number }>) {
  for (const node of nodes) {
    out.push({ node, depth });
    if (node.fields.length > 0 && expanded.has(node.path)) flatten(node.fields, expanded, depth + 1, out);
  }
  return out;
}

export const TREE_INDENT_PX = 16;

/** Drag data of a tree value: the path without its document index, the value and its type. */
export function treeDragData(node: TreeNode, raw: unknown): { field: string; value: unknown; type: string } {
  const field = node.path.split(".").slice(1).join(".");
  const value = Array.isArray(raw) ? "[]" : node.type === "object" && raw !== null && !isStructuredMarker(raw) ? "{}" : raw;
  return { field, value, type: node.bsonType ?? node.type };
}

function valueAt(data: unknown[], path: string): unknown {
  let value: unknown = data;
  for (const part of path.split(".")) value = value !== null && typeof value === "object" ? (value as Record<string, unknown>)[part] : undefined;
  return value;
}

interface SelectionProps {
  editing: boolean;
  selected: ReadonlySet<number>;
  onSelect: (index: number, event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) => void;
}

interface TreeRowActions {
  click: (node: TreeNode, depth: number, event: MouseEvent<HTMLElement>) => void;
  doubleClick: (node: TreeNode, depth: number) => void;
  dragStart: (node: TreeNode, event: DragEvent<HTMLElement>) => void;
}

export const INLINE_EDIT_TEXTS = {
  save: "Save",
  cancel: "Cancel",
  discardTitle: "Discard Changes",
  discardDescription: "You have unsaved changes. Are you sure you want to discard them?",
  error: "Error",
} as const;

function InlineEditor({ initial, onSave, onCancel }: { initial: string; onSave: (text: string) => void; onCancel: () => void }) {
  const [text, setText] = useState(initial);
  const [asking, setAsking] = useState(false);
  const cancel = () => (text !== initial ? setAsking(true) : onCancel());
  return (
    <span className="tw-inline-edit" onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
      <input
        aria-label="Edit value"
        autoFocus
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            onSave(text);
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            cancel();
          }
        }}
      />
      <button type="button" aria-label={INLINE_EDIT_TEXTS.save} title={INLINE_EDIT_TEXTS.save} onClick={() => onSave(text)}>
        ✓
      </button>
      <button type="button" aria-label={INLINE_EDIT_TEXTS.cancel} title={INLINE_EDIT_TEXTS.cancel} onClick={cancel}>
        ✕
      </button>
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title={INLINE_EDIT_TEXTS.discardTitle}
        description={INLINE_EDIT_TEXTS.discardDescription}
        actionLabel={INLINE_EDIT_TEXTS.discardTitle}
        onConfirm={() => {
          setAsking(false);
          onCancel();
        }}
      />
    </span>
  );
}

const TreeRow = memo(function TreeRow({ node, depth, isOpen, isCurrent, isSelected, editing, draggable, find, actions, inlineEdit }: {
  node: TreeNode;
  depth: number;
  isOpen: boolean;
  isCurrent: boolean;
  isSelected: boolean;
  editing: boolean;
  draggable: boolean;
  find: FindState;
  actions: TreeRowActions;
  inlineEdit?: { onSave: (text: string) => void; onCancel: () => void } | undefined;
}) {
  const canDrag = draggable && depth > 0;
  return (
    <tr
      data-path={node.path}
      aria-selected={depth === 0 && editing ? isSelected : undefined}
      className={isSelected ? "tw-row-selected" : undefined}
      onClick={(event) => actions.click(node, depth, event)}
      onDoubleClick={() => actions.doubleClick(node, depth)}
    >
      <td style={{ paddingLeft: depth * TREE_INDENT_PX, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
        {node.fields.length > 0 ? (isOpen ? "▾ " : "▸ ") : ""}
        <Highlighted text={node.key} find={find} strong={isCurrent} />
      </td>
      <td style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }} draggable={canDrag && !inlineEdit} onDragStart={canDrag ? (event) => actions.dragStart(node, event) : undefined}>
        {inlineEdit ? <InlineEditor initial={node.value} onSave={inlineEdit.onSave} onCancel={inlineEdit.onCancel} /> : <Highlighted text={node.value} find={find} strong={isCurrent} />}
      </td>
      <td>{node.bsonType ?? (node.value === "null" ? "null" : node.type)}</td>
    </tr>
  );
});

function TreeView({ data, roots, find, matches, editing, selected, onSelect, draggable, onView, onSaveField }: {
  data: unknown[];
  roots: TreeNode[];
  find: FindState;
  matches: { paths: string[]; ancestors: Set<string> };
  draggable: boolean;
  onView: (index: number) => void;
  onSaveField: (node: TreeNode, raw: unknown, text: string) => Promise<boolean>;
} & SelectionProps) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [editingPath, setEditingPath] = useState<string | null>(null);
  const currentPath = find.current >= 0 ? matches.paths[find.current] : undefined;
  const open = useMemo(() => {
    if (matches.ancestors.size === 0 && !currentPath) return expanded;
    const all = new Set([...expanded, ...matches.ancestors]);
    if (currentPath) for (const path of pathAncestors(currentPath)) all.add(path);
    return all;
  }, [expanded, matches, currentPath]);
  const rows = useMemo(() => flatten(roots, open, 0, []), [roots, open]);
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, before, after, rowHeight } = useWindowedRows(scroller, rows.length, "tbody tr[data-path]");

  // Moving to a match scrolls it into view once its path is open.
  useEffect(() => {
    if (!currentPath) return;
    const timer = setTimeout(() => {
      const index = rows.findIndex((row) => row.node.path === currentPath);
      const element = scroller.current;
      if (index < 0 || !element) return;
      const top = index * rowHeight;
      if (top < element.scrollTop || top + rowHeight > element.scrollTop + element.clientHeight) element.scrollTop = Math.max(0, top - element.clientHeight / 2);
    }, TREE_SCROLL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [currentPath, rows, rowHeight]);

  const toggle = (path: string) => {
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });
  };
  const latest = useRef({ data, onSelect, onView });
  useEffect(() => {
    latest.current = { data, onSelect, onView };
  });
  // One stable set of handlers, so rows that stay in view are not rendered again.
  const actions = useMemo<TreeRowActions>(
    () => ({
      click: (node, depth, event) => {
        const root = depth === 0 ? Number(node.key) : -1;
        if (root >= 0 && editing) latest.current.onSelect(root, event);
        if (root >= 0 && editing && (event.ctrlKey || event.metaKey || event.shiftKey)) return;
        if (node.fields.length > 0) toggle(node.path);
      },
      doubleClick: (node, depth) => {
        if (!editing) return;
        if (depth === 0) latest.current.onView(Number(node.key));
        else if (node.fields.length === 0) setEditingPath(node.path);
      },
      dragStart: (node, event) => {
        event.dataTransfer.setData("application/json", JSON.stringify(treeDragData(node, valueAt(latest.current.data, node.path))));
        event.dataTransfer.effectAllowed = "copy";
      },
    }),
    [editing],
  );
  return (
    <div ref={scroller} className="tw-result-tree" data-testid="result-tree" style={{ overflow: "auto", height: "100%", contain: "strict" }}>
      <table style={{ tableLayout: "fixed", width: "100%" }}>
        <thead>
          <tr>
            <th>Key</th>
            <th>Value</th>
            <th style={{ width: 120 }}>Type</th>
          </tr>
        </thead>
        <tbody>
          {before > 0 ? <tr style={{ height: before }} aria-hidden="true" /> : null}
          {rows.slice(first, last).map(({ node, depth }) => {
            const root = depth === 0 ? Number(node.key) : -1;
            return (
              <TreeRow
                key={node.path}
                node={node}
                depth={depth}
                isOpen={open.has(node.path)}
                isCurrent={node.path === currentPath}
                isSelected={root >= 0 && selected.has(root)}
                editing={editing}
                draggable={draggable}
                find={find}
                actions={actions}
                inlineEdit={
                  editing && editingPath === node.path
                    ? {
                        onSave: (text: string) =>
                          void onSaveField(node, valueAt(data, node.path), text).then((saved) => {
                            if (saved) setEditingPath(null);
                          }),
                        onCancel: () => setEditingPath(null),
                      }
                    : undefined
                }
              />
            );
          })}
          {after > 0 ? <tr style={{ height: after }} aria-hidden="true" /> : null}
        </tbody>
      </table>
    </div>
  );
}

const JSON_LINE_HEIGHT = 18;

// Lines that stay in view while scrolling are not rendered again.
const JsonLine = memo(function JsonLine({ index, text, find, strong }: { index: number; text: string; find: FindState; strong: boolean }) {
  return (
    <div data-line={index} style={{ height: JSON_LINE_HEIGHT, whiteSpace: "pre" }}>
      {find.query ? <Highlighted text={text} find={find} strong={strong} /> : text}
    </div>
  );
});

function textOffset(lineStarts: number[], node: Node | null, offset: number): number | null {
  const element = node instanceof Element ? node : node?.parentElement;
  const line = element?.closest("[data-line]");
  if (!line || !node) return null;
  const range = document.createRange();
  range.setStart(line, 0);
  range.setEnd(node, offset);
  return lineStarts[Number(line.getAttribute("data-line"))]! + range.toString().length;
}

function JsonView({ lines, find, matchLine, matchIndex, data, editing, selected, onSelection, onPick, jsonActions }: {
  onPick: (index: number | null) => void;
  jsonActions: { view: (picked: number | null) => void; edit: (picked: number | null) => void; remove: () => void };
  lines: string[];
  find: FindState;
  matchLine: number;
  matchIndex: number;
  data: unknown[];
  editing: boolean;
  selected: ReadonlySet<number>;
  onSelection: (indices: number[]) => void;
}) {
  const scroller = useRef<HTMLPreElement>(null);
  const { first, last, before, after } = useWindowedRows(scroller, lines.length, "[data-line]", JSON_LINE_HEIGHT);
  const text = useMemo(() => lines.join("\n"), [lines]);
  const lineStarts = useMemo(() => {
    const starts: number[] = [];
    let at = 0;
    for (const line of lines) {
      starts.push(at);
      at += line.length + 1;
    }
    return starts;
  }, [lines]);
  const pageIds = useMemo(() => data.map((document) => (document && typeof document === "object" ? idKey((document as Row)._id) : null)), [data]);
  const [picked, setPicked] = useState<{ data: unknown[]; index: number } | null>(null);
  // The current match sits in the middle of the view.
  useEffect(() => {
    const element = scroller.current;
    if (matchLine < 0 || !element) return;
    element.scrollTop = Math.max(0, matchLine * JSON_LINE_HEIGHT - element.clientHeight / 2);
  }, [matchLine, matchIndex]);

  const onMouseUp = () => {
    if (!editing) return;
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return;
    const range = selection.getRangeAt(0);
    const from = textOffset(lineStarts, range.startContainer, range.startOffset);
    const to = textOffset(lineStarts, range.endContainer, range.endOffset);
    if (from === null || to === null) return;
    onSelection(selectedDocuments(text, from, to, pageIds));
  };
  const onContextMenu = (event: MouseEvent<HTMLPreElement>) => {
    if (!editing) return;
    const position = document.caretPositionFromPoint?.(event.clientX, event.clientY);
    const offset = position ? textOffset(lineStarts, position.offsetNode, position.offset) : null;
    const index = offset === null ? null : documentIdAt(text, offset, pageIds);
    if (index !== null) setPicked({ data, index });
    onPick(index);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLPreElement>) => {
    if (!editing) return;
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "a") {
      event.preventDefault();
      const range = document.createRange();
      range.selectNodeContents(event.currentTarget);
      window.getSelection()?.removeAllRanges();
      window.getSelection()?.addRange(range);
      onSelection(data.map((_, i) => i));
    } else if (event.key === "Escape") {
      window.getSelection()?.removeAllRanges();
      onSelection([]);
    } else if (event.key === "Delete") {
      event.preventDefault();
      jsonActions.remove();
    }
  };
  const count = selected.size;
  const pickedIndex = picked && picked.data === data ? picked.index : null;
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      {editing ? (
        <div className="tw-json-selection" data-testid="json-selection">
          {count > 0 ? (
            <>
              <span>{RESULT_TEXTS.documentsSelected(count)}</span>
              <button type="button" title={RESULT_TEXTS.clearSelection} aria-label={RESULT_TEXTS.clearSelection} onClick={() => onSelection([])}>
                ✕
              </button>
            </>
          ) : (
            <span>{RESULT_TEXTS.selectionHint}</span>
          )}
          {pickedIndex !== null ? <span hidden data-picked-document={pickedIndex} /> : null}
        </div>
      ) : null}
      {editing ? (
        <div className="tw-json-actions" data-testid="json-actions">
          <Button size="sm" variant="outline" onClick={() => jsonActions.view(pickedIndex)}>
            {DOCUMENT_ACTION_TEXTS.view}
          </Button>
          <Button size="sm" variant="outline" disabled={count > 1} title={count > 1 ? DOCUMENT_ACTION_TEXTS.editOneOnly : undefined} onClick={() => jsonActions.edit(pickedIndex)}>
            {DOCUMENT_ACTION_TEXTS.edit}
          </Button>
          <Button size="sm" variant="destructive" onClick={() => jsonActions.remove()}>
            {DOCUMENT_ACTION_TEXTS.delete}
          </Button>
        </div>
      ) : null}
      <pre
        ref={scroller}
        className="tw-result-json"
        data-testid="result-json"
        tabIndex={0}
        onMouseUp={onMouseUp}
        onContextMenu={onContextMenu}
        onKeyDown={onKeyDown}
        style={{ overflow: "auto", flex: 1, minHeight: 0, margin: 0, lineHeight: `${JSON_LINE_HEIGHT}px`, contain: "strict" }}
      >
        {before > 0 ? <div style={{ height: before }} aria-hidden="true" /> : null}
        {lines.slice(first, last).map((line, i) => (
          <JsonLine key={first + i} index={first + i} text={line} find={find} strong={first + i === matchLine} />
        ))}
        {after > 0 ? <div style={{ height: after }} aria-hidden="true" /> : null}
      </pre>
    </div>
  );
}

interface MenuActions {
  view: (index: number) => void;
  edit: (index: number) => void;
  add: () => void;
  bulkEdit: (indices: number[]) => void;
  remove: (indices: number[]) => void;
}

/** The document context menu around the result area, while editing is on. */
function ViewerMenu({ editing, target, selected, onOpen, actions, children }: { editing: boolean; target: number | null; selected: number[]; onOpen: (event: MouseEvent<HTMLElement>) => void; actions: MenuActions; children: ReactNode }) {
  const area = <div style={{ flex: 1, minHeight: 0 }} onContextMenu={editing ? onOpen : undefined}>{children}</div>;
  if (!editing) return area;
  const several = selected.length > 1;
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild>{area}</ContextMenuTrigger>
      <ContextMenuContent data-testid="document-context-menu">
        <ContextMenuItem disabled={target === null} onSelect={() => target !== null && actions.view(target)}>
          {DOCUMENT_ACTION_TEXTS.view}
        </ContextMenuItem>
        <ContextMenuItem disabled={target === null} onSelect={() => target !== null && actions.edit(target)}>
          {DOCUMENT_ACTION_TEXTS.edit}
        </ContextMenuItem>
        <ContextMenuItem onSelect={actions.add}>{DOCUMENT_ACTION_TEXTS.add}</ContextMenuItem>
        <ContextMenuItem disabled={!several} title={several ? undefined : DOCUMENT_ACTION_TEXTS.bulkEditHint} onSelect={() => actions.bulkEdit(selected)}>
          {DOCUMENT_ACTION_TEXTS.bulkEdit(selected.length)}
        </ContextMenuItem>
        <ContextMenuItem disabled={!several && target === null} onSelect={() => actions.remove(several ? selected : target !== null ? [target] : [])}>
          {several ? DOCUMENT_ACTION_TEXTS.deleteSelected(selected.length) : DOCUMENT_ACTION_TEXTS.delete}
        </ContextMenuItem>
      </ContextMenuContent>
    </ContextMenu>
  );
}

/** Document actions need whole documents: a projected query turns them off. */
function useEditing(enableContextMenu: boolean, tabId: string | undefined): boolean {
  const projection = useRawQueryStore((s) => (tabId ? (s.getRawQuery(tabId)?.parsedQuery as { projection?: unknown } | undefined)?.projection : undefined));
  const projected = projection !== null && typeof projection === "object" && Object.keys(projection).length > 0;
  return enableContextMenu && !projected;
}

/** Click, Ctrl/Cmd+click and Shift+click selection of documents in page order. */
function useDocumentSelection(data: unknown[]) {
  const [state, setState] = useState<{ data: unknown[]; selected: ReadonlySet<number>; anchor: number | null }>({ data, selected: new Set(), anchor: null });
  const current = state.data === data ? state : { data, selected: new Set<number>(), anchor: null };
  const onSelect = (index: number, event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) => {
    let selected: Set<number>;
    if (event.shiftKey && current.anchor !== null) {
      selected = new Set();
      const [from, to] = current.anchor < index ? [current.anchor, index] : [index, current.anchor];
      for (let i = from; i <= to; i += 1) selected.add(i);
    } else if (event.ctrlKey || event.metaKey) {
      selected = new Set(current.selected);
      if (selected.has(index)) selected.delete(index);
      else selected.add(index);
    } else selected = new Set([index]);
    setState({ data, selected, anchor: event.shiftKey && current.anchor !== null ? current.anchor : index });
  };
  const clear = () => setState({ data, selected: new Set(), anchor: null });
  const selectMany = (indices: number[]) => setState({ data, selected: new Set(indices), anchor: indices[0] ?? null });
  return { selected: current.selected, onSelect, clear, selectMany };
}

// Memoised: the views around it re-render as their query text is handed on, and a page of
// results must not re-render with them.
export const ResultViewer = memo(function ResultViewer(props: ResultViewerProps) {
  const { data, mode = "json", height = "100%", showFooter = true, tabId, connectionId } = props;
  const { clipboard, types, schemas } = useResultExtras(props);
  // A profiled run's documents on screen: the frames after this commit are its paint.
  useLayoutEffect(() => queryProfiler.commit(data, "result", undefined, mode), [data, mode]);
  const documentRows = useMemo(() => tableRows(data), [data]);
  const pathKey = nestedPathKey(connectionId, props.database, props.collection);
  const [nested, setNested] = useState(() => ({ key: pathKey, path: readNestedPath(pathKey) }));
  const nestedPath = nested.key === pathKey ? nested.path : readNestedPath(pathKey);
  const choosePath = (path: string[]) => {
    writeNestedPath(pathKey, path);
    setNested({ key: pathKey, path });
  };
  const rows = useMemo(() => (mode === "table" ? nestedRows(documentRows, nestedPath) : documentRows), [mode, documentRows, nestedPath]);
  const [count, setCount] = useState<{ data: unknown[]; n: number } | null>(null);
  const [counting, setCounting] = useState(false);
  const knownCount = count?.data === data ? count.n : null;
  const countable = data.length > 0 && data.every((d) => typeof d === "object" && d !== null);
  const editing = useEditing(props.enableContextMenu ?? false, tabId);
  const { selected, onSelect, clear: clearSelection, selectMany } = useDocumentSelection(data);
  const { actions: documentActions, element: documentDialogs } = useDocumentActions({ data, connectionId, database: props.database, collection: props.collection, onRefresh: props.onRefresh });
  const [menuTarget, setMenuTarget] = useState<number | null>(null);
  const selectedList = [...selected].sort((a, b) => a - b);
  const onMenuOpen = (event: MouseEvent<HTMLElement>) => {
    if (mode === "json") return;
    const element = event.target as HTMLElement;
    const row = element.closest<HTMLElement>("tr[data-document-index], tr[data-path]");
    const index = row?.dataset.documentIndex ?? row?.dataset.path?.split(".")[0];
    setMenuTarget(index === undefined ? null : Number(index));
  };
  // JSON view: the first selected document, else the one right-clicked, else the first on the page.
  const jsonTarget = (picked: number | null) => selectedList[0] ?? picked ?? (data.length > 0 ? 0 : null);
  const jsonActions = {
    view: (picked: number | null) => {
      const index = jsonTarget(picked);
      if (index === null) toast({ title: DOCUMENT_ACTION_TEXTS.noneToView, description: DOCUMENT_ACTION_TEXTS.noneToViewDescription });
      else documentActions.view(index, DOCUMENT_ACTION_TEXTS.fetchFailed);
    },
    edit: (picked: number | null) => {
      const index = jsonTarget(picked);
      if (index === null) toast({ title: DOCUMENT_ACTION_TEXTS.noneToEdit, description: DOCUMENT_ACTION_TEXTS.noneToEditDescription });
      else documentActions.edit(index, DOCUMENT_ACTION_TEXTS.fetchFailed);
    },
    remove: () => documentActions.remove(selectedList, "json"),
  };
  const rowActions = {
    view: (index: number) => documentActions.view(index),
    edit: (index: number) => documentActions.edit(index),
    remove: (index: number) => documentActions.remove([index]),
  };
  const saveField = async (node: TreeNode, raw: unknown, text: string): Promise<boolean> => {
    const reading = readFieldText(text, node.bsonType ?? markerBsonType(raw), node.type);
    if (!reading.ok) {
      toast({ title: INLINE_EDIT_TEXTS.error, description: reading.error, variant: "destructive" });
      return false;
    }
    const [root, ...field] = node.path.split(".");
    try {
      await useCollectionStore.getState().updateDocumentField({
        connectionId: connectionId ?? "",
        dbName: props.database ?? "",
        collectionName: props.collection ?? "",
        documentId: documentIdText((data[Number(root)] as Row | undefined)?._id),
        field: field.join("."),
        value: reading.value,
      });
      return true;
    } catch (error) {
      toast({ title: INLINE_EDIT_TEXTS.error, description: (error as Error).message, variant: "destructive" });
      return false;
    }
  };

  // Find: a change of mode clears it.
  const [find, setFind] = useState<FindState & { mode: ViewMode }>({ ...CLOSED_FIND, mode });
  const findState: FindState = find.mode === mode ? find : CLOSED_FIND;
  const updateFind = (next: Partial<FindState>) => setFind({ ...findState, ...next, mode });
  const roots = useMemo(
    () => (mode === "tree" ? data.map((document, i) => treeNode(String(i), document, String(i), types && schemas ? schemas[types[i] ?? ""] : undefined)) : []),
    [mode, data, types, schemas],
  );
  const lines = useMemo(() => (mode === "json" ? writeDocumentsText(data).split("\n") : []), [mode, data]);
  const treeMatches = useMemo(() => (mode === "tree" ? findInTree(roots, findState) : { paths: [], ancestors: new Set<string>() }), [mode, roots, findState.query, findState.matchCase]); // eslint-disable-line react-hooks/exhaustive-deps
  const rowMatches = useMemo(() => (mode === "table" ? findInRows(rows, findState) : []), [mode, rows, findState.query, findState.matchCase]); // eslint-disable-line react-hooks/exhaustive-deps
  // The JSON text is searched 150 ms after the query or the text changes.
  const [jsonHits, setJsonHits] = useState<{ lines: string[]; query: string; matchCase: boolean; hits: Array<{ line: number }> } | null>(null);
  useEffect(() => {
    if (mode !== "json") return;
    const timer = setTimeout(() => {
      const hits: Array<{ line: number }> = [];
      lines.forEach((line, index) => {
        for (let n = findInText(line, findState).length; n > 0; n -= 1) hits.push({ line: index });
      });
      setJsonHits({ lines, query: findState.query, matchCase: findState.matchCase, hits });
    }, JSON_FIND_DELAY_MS);
    return () => clearTimeout(timer);
  }, [mode, lines, findState.query, findState.matchCase]); // eslint-disable-line react-hooks/exhaustive-deps
  const jsonMatches = jsonHits && jsonHits.lines === lines && jsonHits.query === findState.query && jsonHits.matchCase === findState.matchCase ? jsonHits.hits : [];
  const matchCount = mode === "tree" ? treeMatches.paths.length : mode === "table" ? rowMatches.length : jsonMatches.length;
  const current = findState.current >= 0 ? findState.current : matchCount > 0 && findState.query ? 0 : -1;
  const activeFind = useMemo(() => ({ open: findState.open, query: findState.query, matchCase: findState.matchCase, current }), [findState.open, findState.query, findState.matchCase, current]);
  const step = (direction: 1 | -1) => updateFind({ current: stepMatch(current, matchCount, direction) });

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "f") {
      event.preventDefault();
      updateFind({ open: true });
    } else if (mode === "table" && findState.open && findState.query && event.key === "Enter") {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    }
  };

  const onCount = async () => {
    if (!tabId || !connectionId) return;
    setCounting(true);
    try {
      const n =
        props.isSqlQuery && props.sqlQuery
          ? (await sqlService.count(connectionId, { sql_query: props.sqlQuery, database: props.database ?? "" })).count
          : await useCollectionStore.getState().getQueryCount({ connectionId, tabId });
      if (typeof n === "number") setCount({ data, n });
    } catch {
      // the button stays as it was
    } finally {
      setCounting(false);
    }
  };

  return (
    <div className="tw-result-viewer" style={{ height, display: "flex", flexDirection: "column" }} data-testid="result-viewer" data-mode={mode} onKeyDown={onKeyDown} tabIndex={-1}>
      {findState.open ? <FindBar state={activeFind} count={matchCount} onChange={updateFind} onStep={step} onClose={() => setFind({ ...CLOSED_FIND, mode })} /> : null}
      <ViewerMenu
        editing={editing}
        target={menuTarget}
        selected={selectedList}
        onOpen={onMenuOpen}
        actions={{
          view: (index) => documentActions.view(index),
          edit: (index) => documentActions.edit(index),
          add: documentActions.add,
          bulkEdit: (indices) => void documentActions.bulkEdit(indices),
          remove: (indices) => documentActions.remove(indices),
        }}
      >
        {mode === "table" ? (
          <TableView
            rows={rows}
            exact={clipboard}
            find={activeFind}
            matches={rowMatches}
            editing={editing}
            selected={selected}
            onSelect={onSelect}
            rowActions={rowActions}
            path={nestedPath}
            onPath={(path) => {
              choosePath(path);
              clearSelection();
            }}
            onExplore={(member) => {
              choosePath([...nestedPath, member]);
              clearSelection();
            }}
          />
        ) : mode === "tree" ? (
          <TreeView
            data={data}
            roots={roots}
            find={activeFind}
            matches={treeMatches}
            editing={editing}
            selected={selected}
            onSelect={onSelect}
            draggable={props.enableDraggable ?? false}
            onView={(index) => documentActions.view(index)}
            onSaveField={saveField}
          />
        ) : (
          <JsonView
            lines={lines}
            data={data}
            editing={editing}
            selected={selected}
            onSelection={selectMany}
            onPick={setMenuTarget}
            jsonActions={jsonActions}
            find={activeFind}
            matchIndex={current}
            matchLine={current >= 0 ? (jsonMatches[current]?.line ?? -1) : -1}
          />
        )}
      </ViewerMenu>
      {documentDialogs}
      {showFooter ? (
        <footer className="tw-result-viewer__footer">
          <Button size="sm" variant="outline" disabled={counting || !tabId || !countable} onClick={() => void onCount()}>
            {knownCount === null ? RESULT_TEXTS.countDocuments : RESULT_TEXTS.documentCount(knownCount)}
          </Button>
          {typeof props.executionTime === "number" && Number.isFinite(props.executionTime) ? (
            <span aria-label={`Execution time: ${props.executionTime.toFixed(3)} seconds`}>{props.executionTime.toFixed(3)} s</span>
          ) : null}
        </footer>
      ) : null}
    </div>
  );
});
