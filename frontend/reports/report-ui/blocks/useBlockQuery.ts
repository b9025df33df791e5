// Runs a chart or KPI block's query whenever the query, the data source or its
// revision changes, recording each run; an older run's reply is dropped.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { beginQueryRun } from "../builder/queryRuns.ts";
import type { ReportBlock } from "../layout/reportDocument.ts";
import { errorText, type QueryBlockProps, type QueryResult } from "./blockTypes.ts";

export interface BlockQueryState {
  result: QueryResult | null;
  error: string | null;
  loading: boolean;
}

/** Runs one numbered query; `isCurrent` tells whether a newer run started since. */
export function useRunSequence() {
  const sequence = useRef(0);
  return {
    next: () => {
      const run = ++sequence.current;
      return () => run === sequence.current;
    },
    invalidate: () => void ++sequence.current,
  };
}

export function validatedRevisionChange(block: ReportBlock, revision: number): Partial<ReportBlock> | null {
  return (block.last_validated_revision ?? 0) !== revision ? { last_validated_revision: revision } : null;
}

export function useBlockQuery({ block, query, effectiveDataSourceId, revision, rerunToken, onConfigChange }: QueryBlockProps): BlockQueryState {
  const sql = block.duckdb_query?.trim() ?? "";
  const [state, setState] = useState<BlockQueryState>({ result: null, error: null, loading: sql !== "" });
  const runs = useRunSequence();
  const latest = useRef({ block, onConfigChange, query });
  useLayoutEffect(() => {
    latest.current = { block, onConfigChange, query };
  });

  /* eslint-disable react-hooks/set-state-in-effect -- a run starts by showing its loading state */
  useEffect(() => {
    if (sql === "") {
      runs.invalidate();
      setState({ result: null, error: null, loading: false });
      return;
    }
    const isCurrent = runs.next();
    const record = beginQueryRun(latest.current.block.id ?? "");
    setState((previous) => ({ ...previous, loading: true, error: null }));
    latest.current.query(sql).then(
      (result) => {
        if (!isCurrent()) return;
        record({ isValid: true });
        setState({ result, error: null, loading: false });
        const change = validatedRevisionChange(latest.current.block, revision);
        if (change) latest.current.onConfigChange?.(change);
      },
      (error: unknown) => {
        if (!isCurrent()) return;
        const message = errorText(error);
        record({ isValid: false, error: message });
        setState({ result: null, error: message, loading: false });
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs follow the query, the source, its revision and the rerun request only
  }, [sql, effectiveDataSourceId, revision, rerunToken]);
  /* eslint-enable react-hooks/set-state-in-effect */

  return state;
}
