// The stage list of an aggregation tab as plain functions, so the view only wires them up.
import { customAlphabet } from "nanoid";
import { buildAggregationPipeline, type PipelineStage } from "../../../shared/shellParser/pipelineText.ts";
import { defaultTemplateOf } from "./stageTemplates.ts";

export interface AggregationStage extends PipelineStage {
  id: string;
  error: string;
}

export const newStageId = customAlphabet("0123456789abcdefghijklmnopqrstuvwxyz", 9);

export function createStage(operator = "$match", query?: string, enabled = true): AggregationStage {
  return { id: newStageId(), operator, query: query ?? defaultTemplateOf(operator)?.query ?? "{}", enabled, error: "" };
}

// A body that is empty or still holds angle-bracket placeholders was never written by hand.
export const isUnfilled = (query: string) => {
  const trimmed = query.trim();
  return trimmed === "" || trimmed === "{}" || (trimmed.includes("<") && trimmed.includes(">"));
};

export function changeOperator(stage: AggregationStage, operator: string): { stage: AggregationStage; selectedTemplateId: string | null } {
  const template = defaultTemplateOf(operator);
  if (isUnfilled(stage.query)) return { stage: { ...stage, operator, query: template?.query ?? "{}", error: "" }, selectedTemplateId: template?.id ?? null };
  return { stage: { ...stage, operator, error: "" }, selectedTemplateId: template?.id ?? null };
}

export function moveStage<T>(list: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || from >= list.length) return [...list];
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(Math.min(Math.max(to, 0), next.length), 0, moved!);
  return next;
}

/** Stages handed in by a load: {type: "aggregation", stages} or a bare list; each gets a fresh id. */
export function loadedStages(payload: unknown): AggregationStage[] {
  const list = Array.isArray(payload) ? payload : typeof payload === "object" && payload !== null && Array.isArray((payload as { stages?: unknown }).stages) ? (payload as { stages: unknown[] }).stages : [];
  return list
    .filter((item): item is Partial<PipelineStage> => typeof item === "object" && item !== null)
    .map((item) => createStage(typeof item.operator === "string" ? item.operator : "$match", typeof item.query === "string" ? item.query : "{}", item.enabled !== false));
}

/** The failure of one stage checked on its own (as if enabled), or "". */
export async function stageError(collection: string, stage: PipelineStage): Promise<string> {
  try {
    await buildAggregationPipeline(collection, [{ ...stage, enabled: true }]);
    return "";
  } catch (error) {
    return (error as Error).message;
  }
}

export type BuildResult = { pipeline: unknown[]; error: null } | { pipeline: []; error: string };

export async function tryBuild(collection: string, stages: readonly PipelineStage[]): Promise<BuildResult> {
  try {
    return { pipeline: await buildAggregationPipeline(collection, stages), error: null };
  } catch (error) {
    return { pipeline: [], error: (error as Error).message };
  }
}

/** Why a run may not start: the pipeline's error, else the first enabled stage's own error. */
export function runBlocker(pipelineError: string | null, stages: readonly AggregationStage[]): string | null {
  if (pipelineError) return pipelineError;
  return stages.find((stage) => stage.enabled && stage.error.trim() !== "")?.error ?? null;
}

export interface PageMetadata {
  hasNext?: boolean;
  position?: string;
  totalCount?: number;
}

/** Where paging lands once a reply's metadata arrives; null leaves it. */
export function pageAfterReply(meta: PageMetadata, pageSize: number): { page: number; startIdx: number } | null {
  if (meta.position === "end" && typeof meta.totalCount === "number") {
    const page = Math.max(1, Math.ceil(meta.totalCount / pageSize));
    return { page, startIdx: (page - 1) * pageSize + 1 };
  }
  if (meta.position === "start") return { page: 1, startIdx: 1 };
  return null;
}
