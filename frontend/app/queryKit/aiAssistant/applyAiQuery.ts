// Hands a generated query to the caller's editor. Nothing runs: the user chooses Execute.
import { useCallback } from "react";
import { toShellText } from "../../shared/shellParser/index.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import type { RawQueryInput } from "../../state/rawQueryStore.ts";
import type { TextQuery } from "../stores/querySyncStore.ts";
import type { PipelineStage } from "../../shared/shellParser/pipelineText.ts";

export const AI_APPLY_TEXTS = {
  findInvalidTitle: "Error applying AI query",
  findInvalid: "The AI generated query could not be processed. Please try again.",
  findApplied: "AI query applied",
  findAppliedBody: "Query added to the editor. Choose Execute when you are ready.",
  findFailed: "Failed to apply the AI-generated query. Please try again.",
  pipelineInvalidTitle: "Error applying AI pipeline",
  pipelineInvalid: "The AI generated pipeline could not be processed. Please try again.",
  pipelineApplied: "AI pipeline applied",
  pipelineAppliedBody: (n: number) => `Added ${n} stages to the editor. Choose Execute when you are ready.`,
  pipelineFailed: "Failed to apply the AI-generated pipeline. Please try again.",
  error: "Error",
} as const;

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

// A text value is read as JSON first and kept as it is when that fails.
function shellOf(value: unknown): string {
  if (typeof value === "string") {
    try {
      return toShellText(JSON.parse(value));
    } catch {
      return value;
    }
  }
  return toShellText(value ?? {});
}

export interface ApplyAiFindQueryInput {
  queryState: TextQuery;
  setQueryState: (next: TextQuery) => void;
  setRawQuery: (record: RawQueryInput) => void;
  setPageLimit: (limit: number) => void;
  setCurrentPage: (page: number) => void;
  /** Views that track which side changed last, or run on their own, say so here. */
  setLastChangedBy?: (by: "text") => void;
  setShouldAutoExecute?: (on: boolean) => void;
  database: string;
  collection: string;
}

export function applyAiFindQuery(input: ApplyAiFindQueryInput, result: unknown): boolean {
  if (!isObject(result)) {
    toast({ title: AI_APPLY_TEXTS.findInvalidTitle, description: AI_APPLY_TEXTS.findInvalid, variant: "destructive" });
    return false;
  }
  try {
    const filter = shellOf(result.filter);
    const projection = shellOf(result.projection);
    const sort = shellOf(result.sort);
    const limit = typeof result.limit === "number" ? String(result.limit) : input.queryState.limit;
    const skip = typeof result.skip === "number" ? String(result.skip) : input.queryState.skip;
    input.setQueryState({ query: filter, projection, sort, limit, skip });
    input.setCurrentPage(1);
    input.setRawQuery({
      type: "query",
      dbName: input.database,
      collectionName: input.collection,
      parsedQuery: {
        operation: "FIND",
        collection: input.collection,
        filter: result.filter,
        projection: result.projection,
        sort: result.sort,
        limit: result.limit,
        skip: result.skip,
      },
      rawBackup: filter,
    });
    if (typeof result.limit === "number" && result.limit > 0) input.setPageLimit(result.limit);
    input.setLastChangedBy?.("text");
    input.setShouldAutoExecute?.(false);
    toast({ title: AI_APPLY_TEXTS.findApplied, description: AI_APPLY_TEXTS.findAppliedBody });
    return true;
  } catch {
    toast({ title: AI_APPLY_TEXTS.error, description: AI_APPLY_TEXTS.findFailed, variant: "destructive" });
    return false;
  }
}

export function useApplyAiFindQuery(input: ApplyAiFindQueryInput) {
  return useCallback((result: unknown) => applyAiFindQuery(input, result), [input]);
}

// The aggregation editor's stage: a pipeline stage with its row id and its last error.
type EditorStage = PipelineStage & { id: string; error: string };

export interface ApplyAiPipelineInput {
  setStages: (stages: EditorStage[]) => void;
  setActiveStageIndex: (index: number) => void;
}

export function applyAiPipeline({ setStages, setActiveStageIndex }: ApplyAiPipelineInput, result: unknown, now = Date.now()): boolean {
  if (!Array.isArray(result)) {
    toast({ title: AI_APPLY_TEXTS.pipelineInvalidTitle, description: AI_APPLY_TEXTS.pipelineInvalid, variant: "destructive" });
    return false;
  }
  try {
    const stages: EditorStage[] = result.length
      ? result.map((stage: unknown, index) => {
          const body = isObject(stage) ? stage : {};
          const operator = Object.keys(body).find((key) => key.startsWith("$")) ?? "$match";
          return { id: `ai-${now}-${index}`, operator, query: toShellText(body[operator] ?? {}), enabled: true, error: "" };
        })
      : [{ id: `ai-default-${now}`, operator: "$match", query: JSON.stringify({ _id: { $exists: true } }, null, 2), enabled: true, error: "" }];
    setStages(stages);
    setActiveStageIndex(0);
    toast({ title: AI_APPLY_TEXTS.pipelineApplied, description: AI_APPLY_TEXTS.pipelineAppliedBody(stages.length) });
    return true;
  } catch {
    toast({ title: AI_APPLY_TEXTS.error, description: AI_APPLY_TEXTS.pipelineFailed, variant: "destructive" });
    return false;
  }
}

export function useApplyAiPipeline(input: ApplyAiPipelineInput) {
  const { setStages, setActiveStageIndex } = input;
  return useCallback((result: unknown) => applyAiPipeline({ setStages, setActiveStageIndex }, result), [setStages, setActiveStageIndex]);
}
