// The open report's draft: blocks of every page, the canvas layout, the active
// page, query statuses and data revisions, with undo and redo. Memory only:
// nothing here reaches the cloud until the page saves the report.
import { create } from "zustand";
import { getReportPages, pageForVisualization } from "../layout/canvasLayout.ts";
import {
  DEFAULT_REPORT_PAGE,
  DEFAULT_REPORT_PAGE_ID,
  type BlockPlacement,
  type CanvasLayoutV2,
  type FreePosition,
  type ReportBlock,
} from "../layout/reportDocument.ts";
import { isQueryBlockType } from "../blocks/blockTypes.ts";
import { readRevision, revisionKey, setQueryRunHost, useQueryRunStore, type QueryStatus } from "./queryRuns.ts";

export const HISTORY_LIMIT = 50;

export interface BuilderSnapshot {
  visualizations: ReportBlock[];
  canvasLayout: CanvasLayoutV2 | null;
  activePageId: string;
}

export interface ReportBuilderState extends BuilderSnapshot {
  loadedReportId: string | null;
  queryStatuses: Record<string, QueryStatus>;
  savedQuerySignatures: Record<string, string>;
  dataSourceRevisions: Record<string, number>;
  dataRevision: number;
  past: BuilderSnapshot[];
  future: BuilderSnapshot[];

  setActivePageId(id: string): void;
  setSavedQuerySignatures(blocks: readonly ReportBlock[]): void;
  commitHistory(): void;
  resetHistory(): void;
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
  setCanvasLayout(layout: CanvasLayoutV2 | null): void;
  setLoadedReportId(id: string | null): void;
  mergeBlockPosition(id: string, partial: Partial<BlockPlacement>): void;
  setBlockMode(id: string, mode: "free" | "grid", position: { freePos?: FreePosition; gridCell?: Pick<BlockPlacement, "x" | "y" | "w" | "h"> }): void;
  mergeFreePos(id: string, partial: Partial<FreePosition>): void;
  setVisualizations(blocks: ReportBlock[]): void;
  addVisualization(block: ReportBlock & { afterId?: string | null }): void;
  updateVisualization(id: string, changes: Partial<ReportBlock>): void;
  deleteVisualization(id: string): void;
  duplicateVisualization(id: string): void;
  reorderVisualizations(from: number, to: number): void;
  moveVisualization(from: number, to: number): void;
  setQueryStatus(id: string, status: QueryStatus): void;
  clearQueryStatus(id: string): void;
  isAllValid(): boolean;
  bumpDataSourceRevision(id?: string | null): void;
  setDataSourceRevisions(revisions: Record<string, number>): void;
  clearDataSourceRevisions(): void;
  getRevisionForDataSource(id?: string | null): number;
  getMaxRevision(): number;
  bumpDataRevision(): void;
}

/** [query, data source, cross-source, aliases] as JSON; none for blocks without a query. */
export function querySignature(block: ReportBlock): string | null {
  if (!isQueryBlockType(block.type)) return null;
  const query = block.duckdb_query ?? "";
  if (query.trim() === "") return null;
  return JSON.stringify([query, block.data_source_id ?? null, block.cross_source === true, block.data_source_aliases ?? []]);
}

const UNCHECKED_TYPES = new Set(["text", "image", "grid"]);

/** Whether a block lets the report be saved: it ran well, or did not run and is unchanged. */
export function isBlockValid(block: ReportBlock, status: QueryStatus | undefined, savedSignature: string | undefined): boolean {
  if (UNCHECKED_TYPES.has(block.type)) return true;
  if ((block.duckdb_query ?? "").trim() === "") return false;
  if (status?.hasExecuted) return status.isValid;
  return querySignature(block) === savedSignature;
}

const move = <T,>(list: readonly T[], from: number, to: number): T[] => {
  if (from < 0 || from >= list.length || to < 0 || to >= list.length) return [...list];
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item as T);
  return next;
};

const withoutKey = <T,>(record: Record<string, T>, key: string): Record<string, T> => {
  if (!Object.hasOwn(record, key)) return record;
  const next = { ...record };
  delete next[key];
  return next;
};

const maxOf = (revisions: Record<string, number>) => readRevision(revisions);

function newBlockId(): string {
  return globalThis.crypto.randomUUID();
}

export const useReportBuilderStore = create<ReportBuilderState>((set, get) => {
  const snapshot = (): BuilderSnapshot => {
    const { visualizations, canvasLayout, activePageId } = get();
    return { visualizations, canvasLayout, activePageId };
  };
  const mapPlacement = (id: string, change: (placement: BlockPlacement) => BlockPlacement) =>
    set((state) =>
      state.canvasLayout
        ? { canvasLayout: { ...state.canvasLayout, blocks: state.canvasLayout.blocks.map((p) => (p.i === id ? change(p) : p)) } }
        : {},
    );
  const writeRevisions = (revisions: Record<string, number>) => {
    set({ dataSourceRevisions: revisions, dataRevision: maxOf(revisions) });
    // Blocks read revisions through useDataRevision, which watches the run store.
    useQueryRunStore.setState({ dataSourceRevisions: revisions });
  };

  return {
    visualizations: [],
    canvasLayout: null,
    loadedReportId: null,
    activePageId: DEFAULT_REPORT_PAGE_ID,
    queryStatuses: {},
    savedQuerySignatures: {},
    dataSourceRevisions: {},
    dataRevision: 0,
    past: [],
    future: [],

    setActivePageId: (id) => set({ activePageId: id }),
    setSavedQuerySignatures: (blocks) => {
      const signatures: Record<string, string> = {};
      for (const block of blocks) {
        const signature = querySignature(block);
        if (block.id && signature !== null) signatures[block.id] = signature;
      }
      set({ savedQuerySignatures: signatures });
    },
    commitHistory: () => set((state) => ({ past: [...state.past, snapshot()].slice(-HISTORY_LIMIT), future: [] })),
    resetHistory: () => set({ past: [], future: [] }),
    undo: () =>
      set((state) => {
        const previous = state.past.at(-1);
        if (!previous) return {};
        return { ...previous, past: state.past.slice(0, -1), future: [snapshot(), ...state.future].slice(0, HISTORY_LIMIT) };
      }),
    redo: () =>
      set((state) => {
        const [next, ...rest] = state.future;
        if (!next) return {};
        return { ...next, future: rest, past: [...state.past, snapshot()].slice(-HISTORY_LIMIT) };
      }),
    canUndo: () => get().past.length > 0,
    canRedo: () => get().future.length > 0,
    setCanvasLayout: (layout) => set({ canvasLayout: layout }),
    setLoadedReportId: (id) => set((state) => ({ loadedReportId: id, activePageId: id === state.loadedReportId ? state.activePageId : DEFAULT_REPORT_PAGE_ID })),
    mergeBlockPosition: (id, partial) => mapPlacement(id, (placement) => ({ ...placement, ...partial, i: id })),
    setBlockMode: (id, mode, position) =>
      mapPlacement(id, (placement) => {
        if (mode === "free" && position.freePos) return { ...placement, mode: "free", freePos: position.freePos };
        const rest = { ...placement };
        delete rest.freePos;
        return { ...rest, ...(position.gridCell ?? {}), mode: "grid" };
      }),
    mergeFreePos: (id, partial) =>
      mapPlacement(id, (placement) => (placement.freePos ? { ...placement, freePos: { ...placement.freePos, ...partial } } : placement)),
    setVisualizations: (blocks) => set({ visualizations: blocks }),
    addVisualization: ({ afterId, ...block }) =>
      set((state) => {
        let { canvasLayout, activePageId } = state;
        let placed: ReportBlock = block;
        if (canvasLayout && Array.isArray(canvasLayout.pages) && canvasLayout.pages.length === 0) {
          canvasLayout = { ...canvasLayout, pages: [DEFAULT_REPORT_PAGE] };
          activePageId = DEFAULT_REPORT_PAGE_ID;
          placed = { ...block, page_id: DEFAULT_REPORT_PAGE_ID };
        } else if (!block.page_id) {
          placed = { ...block, page_id: activePageId || DEFAULT_REPORT_PAGE_ID };
        }
        const at = afterId ? state.visualizations.findIndex((b) => b.id === afterId) : -1;
        const visualizations = at < 0 ? [...state.visualizations, placed] : state.visualizations.toSpliced(at + 1, 0, placed);
        return { visualizations, canvasLayout, activePageId };
      }),
    updateVisualization: (id, changes) =>
      set((state) => {
        const current = state.visualizations.find((b) => b.id === id);
        if (!current) return {};
        const updated = { ...current, ...changes };
        const statuses = querySignature(current) === querySignature(updated) ? state.queryStatuses : withoutKey(state.queryStatuses, id);
        return { visualizations: state.visualizations.map((b) => (b.id === id ? updated : b)), queryStatuses: statuses };
      }),
    deleteVisualization: (id) =>
      set((state) => ({
        visualizations: state.visualizations.filter((b) => b.id !== id),
        queryStatuses: withoutKey(state.queryStatuses, id),
      })),
    duplicateVisualization: (id) =>
      set((state) => {
        const at = state.visualizations.findIndex((b) => b.id === id);
        if (at < 0) return {};
        const original = state.visualizations[at]!;
        const copy: ReportBlock = { ...structuredClone(original), id: newBlockId(), title: `${original.title ?? ""} (Copy)` };
        return { visualizations: state.visualizations.toSpliced(at + 1, 0, copy) };
      }),
    reorderVisualizations: (from, to) => set((state) => ({ visualizations: move(state.visualizations, from, to) })),
    moveVisualization: (from, to) => set((state) => ({ visualizations: move(state.visualizations, from, to) })),
    setQueryStatus: (id, status) => set((state) => ({ queryStatuses: { ...state.queryStatuses, [id]: status } })),
    clearQueryStatus: (id) => set((state) => ({ queryStatuses: withoutKey(state.queryStatuses, id) })),
    isAllValid: () => {
      const { visualizations, queryStatuses, savedQuerySignatures } = get();
      return visualizations.every((b) => isBlockValid(b, b.id ? queryStatuses[b.id] : undefined, b.id ? savedQuerySignatures[b.id] : undefined));
    },
    bumpDataSourceRevision: (id) => {
      const key = revisionKey(id);
      const revisions = get().dataSourceRevisions;
      writeRevisions({ ...revisions, [key]: (revisions[key] ?? 0) + 1 });
    },
    setDataSourceRevisions: (revisions) => writeRevisions({ ...revisions }),
    clearDataSourceRevisions: () => writeRevisions({}),
    getRevisionForDataSource: (id) => readRevision(get().dataSourceRevisions, id),
    getMaxRevision: () => get().dataRevision,
    bumpDataRevision: () => get().bumpDataSourceRevision(null),
  };
});

/** Blocks of the page, in store order. */
export function pageBlocksOf(state: Pick<ReportBuilderState, "visualizations">, pageId: string): ReportBlock[] {
  return state.visualizations.filter((block) => pageForVisualization(block) === pageId);
}

/** The pages of the draft's layout. */
export function draftPages(state: Pick<ReportBuilderState, "canvasLayout">) {
  return getReportPages(state.canvasLayout);
}

// From now on query runs record into this store.
setQueryRunHost({
  statusOf: (blockId) => useReportBuilderStore.getState().queryStatuses[blockId],
  writeStatus: (blockId, status) => useReportBuilderStore.getState().setQueryStatus(blockId, status),
  hasBlock: (blockId) => useReportBuilderStore.getState().visualizations.some((block) => block.id === blockId),
});

export { beginQueryRun, useDataRevision } from "./queryRuns.ts";
