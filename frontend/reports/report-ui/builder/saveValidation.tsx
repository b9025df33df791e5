import { createContext, useCallback, useState, type ReactNode } from "react";
import { resolveEffectiveDataSourceId } from "../layout/canvasLayout.ts";
import type { AttachedDataSource, CanvasLayoutV2, ReportBlock } from "../layout/reportDocument.ts";
import { isQueryBlockType } from "../blocks/blockTypes.ts";
import { isBlockValid, querySignature, useReportBuilderStore } from "./reportBuilderStore.ts";
import { primaryDataSource } from "./primarySource.ts";

export interface SavePayload {
  visualizations: ReportBlock[];
  canvas_layout: CanvasLayoutV2 | unknown;
}

export interface SaveValidationOptions {
  onSave: (payload: SavePayload) => Promise<unknown> | unknown;
  onValidationError?: (blocks: ReportBlock[]) => void;
  dataSources?: readonly AttachedDataSource[];
}

/** True while some query block waits for a generating source or has yet to run an edited query. */
export function queriesLoading(blocks: readonly ReportBlock[], statuses: Record<string, { hasExecuted: boolean } | undefined>, saved: Record<string, string>, sources: readonly AttachedDataSource[]): boolean {
  const primary = primaryDataSource(sources)?.id ?? null;
  return blocks.some((block) => {
    if (!block.id || !isQueryBlockType(block.type) || (block.duckdb_query ?? "").trim() === "") return false;
    const source = sources.find((s) => s.id === resolveEffectiveDataSourceId(block, sources, primary));
    if (source?.status === "generating") return true;
    if (source?.status === "error") return false;
    return !statuses[block.id]?.hasExecuted && querySignature(block) !== saved[block.id];
  });
}

export function useSaveWithValidation({ onSave, onValidationError, dataSources = [] }: SaveValidationOptions) {
  const blocks = useReportBuilderStore((s) => s.visualizations);
  const statuses = useReportBuilderStore((s) => s.queryStatuses);
  const saved = useReportBuilderStore((s) => s.savedQuerySignatures);
  const [invalidBlocks, setInvalidBlocks] = useState<ReportBlock[]>([]);
  const [isSaving, setSaving] = useState(false);
  const isLoadingQueries = queriesLoading(blocks, statuses, saved, dataSources);

  const handleSave = useCallback(
    async (payload: SavePayload) => {
      if (isLoadingQueries) return;
      const invalid = blocks.filter((b) => !isBlockValid(b, b.id ? statuses[b.id] : undefined, b.id ? saved[b.id] : undefined));
      if (invalid.length > 0) {
        console.warn("Cannot save: Invalid blocks detected:", invalid.map((b) => b.title));
        onValidationError?.(invalid);
        setInvalidBlocks(invalid);
        return;
      }
      setSaving(true);
      try {
        await onSave(payload);
      } catch (error) {
        console.error("Save failed:", error);
        throw error;
      } finally {
        setSaving(false);
      }
    },
    [blocks, statuses, saved, isLoadingQueries, onSave, onValidationError],
  );

  return { handleSave, showValidationModal: invalidBlocks.length > 0, invalidBlocks, closeValidationModal: () => setInvalidBlocks([]), isSaving, isLoadingQueries };
}

export interface SaveControls {
  handleSave: (payload: SavePayload) => Promise<void>;
  isSaving: boolean;
  isLoadingQueries: boolean;
}

export const SaveControlsContext = createContext<SaveControls | null>(null);

export function SaveValidationProvider({ children, ...options }: SaveValidationOptions & { children: (controls: SaveControls) => ReactNode }) {
  const save = useSaveWithValidation(options);
  return (
    <>
      {children({ handleSave: save.handleSave, isSaving: save.isSaving, isLoadingQueries: save.isLoadingQueries })}
      {save.showValidationModal && <ValidationModal blocks={save.invalidBlocks} onClose={save.closeValidationModal} />}
    </>
  );
}

export function SaveButton({ onClick, isSaving, isLoadingQueries }: { onClick: () => void; isSaving: boolean; isLoadingQueries: boolean }) {
  return (
    <button type="button" className="rb-save" disabled={isSaving || isLoadingQueries} title={isLoadingQueries ? "Wait for report data to finish loading" : undefined} onClick={onClick}>
      {isSaving ? "Saving…" : isLoadingQueries ? "Loading data…" : "Save Report"}
    </button>
  );
}

export function ValidationModal({ blocks, onClose }: { blocks: readonly ReportBlock[]; onClose: () => void }) {
  return (
    <div role="dialog" aria-modal="true" aria-labelledby="rb-validation-title" className="rb-dialog">
      <h2 id="rb-validation-title">Cannot save report</h2>
      <p>These blocks need a valid query before this report can be saved.</p>
      <ul>
        {blocks.map((block) => (
          <li key={block.id}>{`${block.title ?? ""} (${block.type})`}</li>
        ))}
      </ul>
      <p>Open each block’s settings, add a valid query, and run it successfully before saving again.</p>
      <button type="button" onClick={onClose}>Got it</button>
    </div>
  );
}
