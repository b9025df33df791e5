import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PipelineValidation } from "./pipelineValidation.ts";
import { createStage, runBlocker, tryBuild, type AggregationStage } from "./stageList.ts";

let stages: AggregationStage[];
let pipelineError: string | null;
let validation: PipelineValidation;

beforeEach(() => {
  vi.useFakeTimers();
  stages = [];
  pipelineError = null;
  validation = new PipelineValidation("orders", {
    stages: () => stages,
    setStageError: (id, error) => (stages = stages.map((s) => (s.id === id ? { ...s, error } : s))),
    setPipelineError: (error) => (pipelineError = error),
  });
});
afterEach(() => {
  validation.dispose();
  vi.useRealTimers();
});

const edit = (id: string, query: string) => {
  stages = stages.map((s) => (s.id === id ? { ...s, query, error: "" } : s));
  validation.stageEdited(id, query);
  validation.listChanged();
};

describe("checking stages while typing", () => {
  it("shows a stage's error after 1000 ms, the pipeline's after 1500 ms, and blocks running meanwhile", async () => {
    const match = createStage("$match", "{}");
    const group = createStage("$group", '{ "_id": "$city" }');
    stages = [match, group];
    edit(group.id, "   ");
    await vi.advanceTimersByTimeAsync(999);
    expect(stages[1]!.error).toBe("");
    await vi.advanceTimersByTimeAsync(1);
    expect(stages[1]!.error).toBe("Enter a query for $group.");
    expect(runBlocker(pipelineError, stages)).toBe("Enter a query for $group.");
    expect(pipelineError).toBeNull();
    await vi.advanceTimersByTimeAsync(500);
    expect(pipelineError).toBe("Enter a query for $group.");
    expect(runBlocker(pipelineError, stages.map((s) => ({ ...s, error: "" })))).toBe("Enter a query for $group.");
  });

  it("drops a check whose stage changed again before it fired", async () => {
    const stage = createStage("$match", "{}");
    stages = [stage];
    edit(stage.id, "{ a: ");
    await vi.advanceTimersByTimeAsync(600);
    edit(stage.id, "{ a: 1 }");
    await vi.advanceTimersByTimeAsync(1000);
    expect(stages[0]!.error).toBe("");
    await vi.advanceTimersByTimeAsync(500);
    expect(pipelineError).toBeNull();
  });

  it("lets a disabled broken stage neither block nor reach the pipeline", async () => {
    const good = createStage("$match", '{ "a": 1 }');
    const broken = { ...createStage("$sort", "{ a: "), enabled: false };
    stages = [good, broken];
    validation.stageEdited(broken.id, broken.query);
    validation.listChanged();
    await vi.advanceTimersByTimeAsync(1500);
    expect(stages[1]!.error).not.toBe("");
    expect(pipelineError).toBeNull();
    expect(runBlocker(pipelineError, stages)).toBeNull();
    expect(await tryBuild("orders", stages)).toEqual({ pipeline: [{ $match: { a: 1 } }], error: null });
  });

  it("clears the pipeline's error at once when the list empties", async () => {
    pipelineError = "old";
    validation.listChanged();
    expect(pipelineError).toBeNull();
  });
});
