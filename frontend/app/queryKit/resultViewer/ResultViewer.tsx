import { memo, useEffect, useLayoutEffect, useMemo, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { useCollectionStore } from "../../state/collectionStore.ts";
import { resultKey } from "../../state/queryResults.ts";
import { useQueryResultsStore } from "../../state/queryResultsStore.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { Button } from "../../shared/ui/Button.tsx";
import { writeDocumentsText } from "../../shared/documents/markers.ts";
import { useRawQueryStore } from "../../state/rawQueryStore.ts";
import { DOCUMENT_ACTION_TEXTS, useDocumentActions } from "./documentActions.tsx";
import { documentIdText, markerBsonType, readFieldText } from "../../shared/documents/typedValues.ts";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "../../shared/ui/ContextMenu.tsx";
import { findInRows, findInText, findInTree, JSON_FIND_DELAY_MS, stepMatch } from "./resultFind.ts";
import { nestedPathKey, nestedRows, readNestedPath, writeNestedPath, tableRows, treeNode, type TreeNode } from "./resultRows.ts";
import { queryProfiler } from "../../shared/diagnostics/queryProfiler.ts";
import { CLOSED_FIND, FindBar, type FindState } from "./FindBar.tsx";
import { JsonView } from "./JsonView.tsx";
import { RESULT_TEXTS } from "./resultTexts.ts";
import { TableView } from "./TableView.tsx";
import { INLINE_EDIT_TEXTS, TreeView } from "./TreeView.tsx";
import { useDocumentSelection } from "./useDocumentSelection.ts";
import type { ViewMode } from "./viewMode.ts";
import { AtOutputBarEnd } from "../../shared/ui/OutputBarEnd.tsx";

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
  /** What Count Documents asks for; by default the count of the tab's last query. */
  countDocuments?: () => Promise<number | undefined>;
  enableDraggable?: boolean;
}

type Row = Record<string, unknown>;

// Exact copy texts and type schemas belong to the very list the store holds for this tab.
function useResultExtras(props: ResultViewerProps) {
  const { tabId, connectionId, database, collection, data } = props;
  const metadata = useQueryResultsStore((s) =>
    tabId && connectionId && database !== undefined && collection !== undefined
      ? s.documentMetadata[tabId]?.[resultKey(connectionId, database, collection)]
      : undefined,
  );
  const clipboard = metadata?.clipboardSourceData === data ? metadata.clipboardData : undefined;
  const types = metadata?.resultTypeSourceData === data ? metadata.resultTypes : undefined;
  return { clipboard, types, schemas: metadata?.resultTypeSchemas };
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
      const n = props.countDocuments ? await props.countDocuments() : await useCollectionStore.getState().getQueryCount({ connectionId, tabId });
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
            widthKey={tabId}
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
        <AtOutputBarEnd>
          <footer className="tw-result-viewer__footer">
            <Button size="sm" variant="outline" disabled={counting || !tabId || !countable} onClick={() => void onCount()}>
              {knownCount === null ? RESULT_TEXTS.countDocuments : RESULT_TEXTS.documentCount(knownCount)}
            </Button>
            {typeof props.executionTime === "number" && Number.isFinite(props.executionTime) ? (
              <span aria-label={`Execution time: ${props.executionTime.toFixed(3)} seconds`}>{props.executionTime.toFixed(3)} s</span>
            ) : null}
          </footer>
        </AtOutputBarEnd>
      ) : null}
    </div>
  );
});

