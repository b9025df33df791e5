// The planning wizard's rules, apart from its view: the steps, what each step needs before the
// next one, the initial name, and the Analyze step's progress bar (timers and chance injected).
import type { FieldType } from "../../../shared/reportPlans/planTypes.ts";
import type { PlanField, SourceType } from "../../../shared/reportPlans/reportPlanService.ts";

export const WIZARD_STEPS = ["Setup", "Fields", "Export", "Analyze", "Generate"] as const;
export type WizardStep = 0 | 1 | 2 | 3 | 4;

export const PROGRESS_TICK_MS = 500;
export const PROGRESS_STEP_MAX = 15;
export const PROGRESS_CEILING = 90;

export const SOURCE_LABEL: Record<SourceType, string> = { aggregation: "aggregation", shell: "shell query", collection: "collection" };

export function initialNameOf(given: string | undefined, sourceType: SourceType, context: { database?: string; collection?: string }): string {
  if (given) return given;
  return `${context.collection || context.database || "MongoDB Data"} (${SOURCE_LABEL[sourceType]})`;
}

export const stepReached = (current: WizardStep, step: number) => current >= step;

export function analysisCaption(value: number): string {
  if (value < 30) return "Validating field mappings...";
  if (value < 60) return "Analyzing data quality...";
  if (value < 90) return "Estimating performance...";
  return "Finalizing analysis...";
}

export interface ProgressClock {
  random: () => number;
  setInterval: (run: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

export const realClock: ProgressClock = {
  random: Math.random,
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

/** Grows the value by a random step up to 15 every 500 ms until 90, where it stops; returns the stop. */
export function startAnalysisProgress(onValue: (value: number) => void, clock: ProgressClock = realClock): () => void {
  let value = 0;
  onValue(value);
  const handle = clock.setInterval(() => {
    value = Math.min(PROGRESS_CEILING, value + clock.random() * PROGRESS_STEP_MAX);
    onValue(value);
    if (value >= PROGRESS_CEILING) clock.clearInterval(handle);
  }, PROGRESS_TICK_MS);
  return () => clock.clearInterval(handle);
}

/** The fields the Fields step hands on: the selected ones, with the chosen types. */
export function selectedFields(fields: readonly PlanField[], selected: ReadonlySet<string>, types: Readonly<Record<string, FieldType>>): PlanField[] {
  return fields.filter((f) => selected.has(f.originalFieldName)).map((f) => ({ ...f, dataType: types[f.originalFieldName] ?? f.dataType }));
}

/** The sample a field shows: the first neither null nor empty. */
export function sampleText(samples: readonly unknown[]): string {
  const first = samples.find((s) => s !== null && s !== undefined && s !== "");
  if (first !== undefined) return typeof first === "string" ? first : JSON.stringify(first);
  return samples.length > 0 ? "Sample data contains only empty/null values" : "No sample data available";
}

export const queryTypeOf = (sourceType: SourceType, pipeline: unknown) => (sourceType === "aggregation" || Array.isArray(pipeline) ? "aggregate" : "find");
