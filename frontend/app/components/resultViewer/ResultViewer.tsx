import { useMemo, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { useCollectionStore } from "../../stores/collectionStore.ts";
import { useConnectionStore } from "../../stores/connectionStore.ts";
import { resultKey } from "../../stores/queryResults.ts";
import { toast } from "../../services/toast/toastCenter.ts";
import { Button } from "../ui/Button.tsx";
import { exactCopyText, markerDisplayText } from "./markers.ts";
import { writeDocumentsText } from "./markers.ts";
import { useWindowedRows } from "./useWindowedRows.ts";
import {
  TABLE_ROW_CAP,
  columnWidth,
  tableColumns,
  tableRows,
  treeNode,
  type TreeNode,
} from "./resultRows.ts";

export type ViewMode = "tree" | "json" | "table";

export const RESULT_TEXTS = {
  noDocuments: "No documents found.",
  moreRows: (n: number) => `${n} more rows not shown. Refine your query to see more data.`,
  countDocuments: "Count Documents",
  documentCount: (n: number) => `${n} ${n === 1 ? "Document" : "Documents"}`,
  copied: "Copied to clipboard",
  copiedDescription: "The complete cell value has been copied.",
  copyFailed: "Unable to copy value",
  copyFailedDescription: "Check clipboard access and try again.",
  copyId: "Copy ID",
  copyValue: "Copy value (⌘C / Ctrl+C)",
} as const;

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

function TableView({ rows, exact }: { rows: Row[]; exact: unknown[] | undefined }) {
  const columns = useMemo(() => tableColumns(rows), [rows]);
  const widths = useMemo(() => Object.fromEntries(columns.map((c) => [c, columnWidth(c, rows)])), [columns, rows]);
  const shown = rows.slice(0, TABLE_ROW_CAP);
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, before, after } = useWindowedRows(scroller, shown.length, "tbody tr[data-row]");
  const onKeyDown = (event: KeyboardEvent<HTMLTableCellElement>, text: string) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "c" && !window.getSelection()?.toString()) {
      event.preventDefault();
      void copyText(text);
    }
  };

  return (
    <div ref={scroller} className="tw-result-table" data-testid="result-table" style={{ overflow: "auto", height: "100%" }}>
      <table style={{ tableLayout: "fixed", borderCollapse: "collapse" }}>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column} style={{ width: widths[column], position: column === "_id" ? "sticky" : undefined, left: 0 }}>
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {before > 0 ? <tr style={{ height: before }} aria-hidden="true" /> : null}
          {shown.slice(first, last).map((row, offset) => {
            const index = first + offset;
            return (
              <tr key={index} data-row={index}>
                {columns.map((column) => {
                  let text: string;
                  try {
                    text = exactCellText(row, column, exact?.[index]);
                  } catch {
                    text = markerDisplayText(row[column]);
                  }
                  const shownText = markerDisplayText(row[column]);
                  const style: CSSProperties = { width: widths[column], maxWidth: widths[column], overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" };
                  return (
                    <td key={column} tabIndex={0} style={style} data-column={column} onKeyDown={(event) => onKeyDown(event, text)}>
                      <span>{shownText}</span>
                      <button
                        type="button"
                        className="tw-result-table__copy"
                        aria-label={column === "_id" ? RESULT_TEXTS.copyId : RESULT_TEXTS.copyValue}
                        title={column === "_id" ? RESULT_TEXTS.copyId : RESULT_TEXTS.copyValue}
                        onClick={() => void copyText(text)}
                      >
                        ⧉
                      </button>
                    </td>
                  );
                })}
              </tr>
            );
          })}
          {after > 0 ? <tr style={{ height: after }} aria-hidden="true" /> : null}
        </tbody>
      </table>
      {rows.length === 0 ? <p>{RESULT_TEXTS.noDocuments}</p> : null}
      {rows.length > TABLE_ROW_CAP ? <p>{RESULT_TEXTS.moreRows(rows.length - TABLE_ROW_CAP)}</p> : null}
    </div>
  );
}

function flatten(nodes: TreeNode[], expanded: ReadonlySet<string>, depth: number, out: Array<{ node: TreeNode; depth: number }>) {
  for (const node of nodes) {
    out.push({ node, depth });
    if (node.fields.length > 0 && expanded.has(node.path)) flatten(node.fields, expanded, depth + 1, out);
  }
  return out;
}

function TreeView({ data, types, schemas }: { data: unknown[]; types: string[] | undefined; schemas: Record<string, unknown> | undefined }) {
  const roots = useMemo(() => data.map((document, i) => treeNode(String(i), document, String(i), types && schemas ? schemas[types[i] ?? ""] : undefined)), [data, types, schemas]);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const rows = useMemo(() => flatten(roots, expanded, 0, []), [roots, expanded]);
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, before, after } = useWindowedRows(scroller, rows.length, "tbody tr[data-path]");
  const toggle = (path: string) => {
    const next = new Set(expanded);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    setExpanded(next);
  };
  return (
    <div ref={scroller} className="tw-result-tree" data-testid="result-tree" style={{ overflow: "auto", height: "100%" }}>
      <table>
        <thead>
          <tr>
            <th>Key</th>
            <th>Value</th>
            <th>Type</th>
          </tr>
        </thead>
        <tbody>
          {before > 0 ? <tr style={{ height: before }} aria-hidden="true" /> : null}
          {rows.slice(first, last).map(({ node, depth }) => (
            <tr key={node.path} onClick={node.fields.length > 0 ? () => toggle(node.path) : undefined} data-path={node.path}>
              <td style={{ paddingLeft: depth * 16 }}>
                {node.fields.length > 0 ? (expanded.has(node.path) ? "▾ " : "▸ ") : ""}
                {node.key}
              </td>
              <td>{node.value}</td>
              <td>{node.bsonType ?? (node.value === "null" ? "null" : node.type)}</td>
            </tr>
          ))}
          {after > 0 ? <tr style={{ height: after }} aria-hidden="true" /> : null}
        </tbody>
      </table>
    </div>
  );
}

const JSON_LINE_HEIGHT = 18;

function JsonView({ data }: { data: unknown[] }) {
  const lines = useMemo(() => writeDocumentsText(data).split("\n"), [data]);
  const scroller = useRef<HTMLPreElement>(null);
  const { first, last, before, after } = useWindowedRows(scroller, lines.length, "[data-line]", JSON_LINE_HEIGHT);
  return (
    <pre ref={scroller} className="tw-result-json" data-testid="result-json" style={{ overflow: "auto", height: "100%", margin: 0, lineHeight: `${JSON_LINE_HEIGHT}px` }}>
      {before > 0 ? <div style={{ height: before }} aria-hidden="true" /> : null}
      {lines.slice(first, last).map((line, i) => (
        <div key={first + i} data-line={first + i} style={{ height: JSON_LINE_HEIGHT, whiteSpace: "pre" }}>
          {line}
        </div>
      ))}
      {after > 0 ? <div style={{ height: after }} aria-hidden="true" /> : null}
    </pre>
  );
}

export function ResultViewer(props: ResultViewerProps) {
  const { data, mode = "json", height = "100%", showFooter = true, tabId, connectionId } = props;
  const { clipboard, types, schemas } = useResultExtras(props);
  const rows = useMemo(() => tableRows(data), [data]);
  const [count, setCount] = useState<{ data: unknown[]; n: number } | null>(null);
  const [counting, setCounting] = useState(false);
  const knownCount = count?.data === data ? count.n : null;
  const countable = data.length > 0 && data.every((d) => typeof d === "object" && d !== null);

  const onCount = async () => {
    if (!tabId || !connectionId) return;
    setCounting(true);
    try {
      const n = await useCollectionStore.getState().getQueryCount({ connectionId, tabId });
      if (typeof n === "number") setCount({ data, n });
    } catch {
      // the button stays as it was
    } finally {
      setCounting(false);
    }
  };

  return (
    <div className="tw-result-viewer" style={{ height, display: "flex", flexDirection: "column" }} data-testid="result-viewer" data-mode={mode}>
      <div style={{ flex: 1, minHeight: 0 }}>
        {mode === "table" ? <TableView rows={rows} exact={clipboard} /> : mode === "tree" ? <TreeView data={data} types={types} schemas={schemas} /> : <JsonView data={data} />}
      </div>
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
}
