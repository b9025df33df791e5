// Query runs of the blocks on a report page. Each run takes the next number of
// one page-wide counter; only the block's newest run may record its outcome,
// so a slow older run never overwrites a newer one. The builder store owns the
// statuses and revisions once it exists (setQueryRunHost); until then this
// module's own small store keeps them.
import { create } from "zustand";
import { LEGACY_REVISION_KEY } from "../layout/reportDocument.ts";

export interface QueryStatus {
  isValid: boolean;
  hasExecuted: boolean;
  runId: number;
  error?: string | undefined;
}

export type QueryOutcome = { isValid: true } | { isValid: false; error: string };
export type QueryRunRecorder = (outcome: QueryOutcome) => void;

export interface QueryRunHost {
  statusOf(blockId: string): QueryStatus | undefined;
  writeStatus(blockId: string, status: QueryStatus): void;
  hasBlock(blockId: string): boolean;
}

interface QueryRunState {
  queryStatuses: Record<string, QueryStatus>;
  dataSourceRevisions: Record<string, number>;
}

export const useQueryRunStore = create<QueryRunState>(() => ({ queryStatuses: {}, dataSourceRevisions: {} }));

const pageStoreHost: QueryRunHost = {
  statusOf: (blockId) => useQueryRunStore.getState().queryStatuses[blockId],
  writeStatus: (blockId, status) =>
    useQueryRunStore.setState((state) => ({ queryStatuses: { ...state.queryStatuses, [blockId]: status } })),
  hasBlock: () => true,
};

let host: QueryRunHost = pageStoreHost;
let runCounter = 0;

export function setQueryRunHost(next: QueryRunHost | null): void {
  host = next ?? pageStoreHost;
}

export function beginQueryRun(blockId: string): QueryRunRecorder {
  const runId = ++runCounter;
  host.writeStatus(blockId, { isValid: false, hasExecuted: false, runId });
  return (outcome) => {
    if (!host.hasBlock(blockId) || host.statusOf(blockId)?.runId !== runId) return;
    host.writeStatus(blockId, {
      isValid: outcome.isValid,
      hasExecuted: true,
      runId,
      error: outcome.isValid ? undefined : outcome.error,
    });
  };
}

export function revisionKey(dataSourceId: string | null | undefined): string {
  return dataSourceId || LEGACY_REVISION_KEY;
}

/** The revision of one data source, or the largest when no id is given. */
export function readRevision(revisions: Readonly<Record<string, number>>, dataSourceId?: string | null): number {
  if (dataSourceId === undefined) return Math.max(0, ...Object.values(revisions));
  return revisions[revisionKey(dataSourceId)] ?? 0;
}

export function bumpPageDataSourceRevision(dataSourceId: string | null | undefined): void {
  const key = revisionKey(dataSourceId);
  useQueryRunStore.setState((state) => ({
    dataSourceRevisions: { ...state.dataSourceRevisions, [key]: (state.dataSourceRevisions[key] ?? 0) + 1 },
  }));
}

export function useDataRevision(dataSourceId?: string | null): number {
  return useQueryRunStore((state) => readRevision(state.dataSourceRevisions, dataSourceId));
}
