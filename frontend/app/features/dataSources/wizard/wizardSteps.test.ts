import { describe, expect, it } from "vitest";
import { planFieldOf } from "../../../shared/reportPlans/reportPlanService.ts";
import { PROGRESS_CEILING, analysisCaption, initialNameOf, queryTypeOf, sampleText, selectedFields, startAnalysisProgress, stepReached, type ProgressClock } from "./wizardSteps.ts";

function fakeClock(draws: number[]): ProgressClock & { tick: () => void; running: () => boolean } {
  let run: (() => void) | null = null;
  return {
    random: () => draws.shift() ?? 1,
    setInterval: (work, ms) => {
      expect(ms).toBe(500);
      run = work;
      return 1;
    },
    clearInterval: () => (run = null),
    tick: () => run?.(),
    running: () => run !== null,
  };
}

describe("the Analyze step's progress", () => {
  it("grows by random steps up to 15, stops at 90 and never passes it", () => {
    const clock = fakeClock([0.5, 1, 0.2]);
    const seen: number[] = [];
    startAnalysisProgress((v) => seen.push(v), clock);
    for (let i = 0; i < 20; i += 1) clock.tick();
    expect(seen.slice(0, 4)).toEqual([0, 7.5, 22.5, 25.5]);
    expect(Math.max(...seen)).toBe(PROGRESS_CEILING);
    expect(seen.at(-1)).toBe(PROGRESS_CEILING);
    expect(clock.running()).toBe(false);
  });

  it("stops when the answer comes first", () => {
    const clock = fakeClock([]);
    const stop = startAnalysisProgress(() => undefined, clock);
    clock.tick();
    stop();
    expect(clock.running()).toBe(false);
  });

  it.each([
    [0, "Validating field mappings..."],
    [29.9, "Validating field mappings..."],
    [30, "Analyzing data quality..."],
    [59, "Analyzing data quality..."],
    [60, "Estimating performance..."],
    [90, "Finalizing analysis..."],
  ])("at %f the caption is %s", (value, caption) => expect(analysisCaption(value)).toBe(caption));
});

describe("step rules", () => {
  it.each([
    [undefined, "aggregation", { database: "shop", collection: "orders" }, "orders (aggregation)"],
    [undefined, "shell", { database: "shop", collection: "" }, "shop (shell query)"],
    [undefined, "collection", {}, "MongoDB Data (collection)"],
    ["Mine", "collection", { collection: "orders" }, "Mine"],
  ] as const)("initial name from %s, %s, %j is %s", (given, type, context, name) => expect(initialNameOf(given, type, context)).toBe(name));

  it("marks every step up to the current one reached", () => {
    expect([0, 1, 2, 3, 4].map((s) => stepReached(2, s))).toEqual([true, true, true, false, false]);
  });

  it("sends an aggregate query for an aggregation or any pipeline, else a find", () => {
    expect([queryTypeOf("aggregation", undefined), queryTypeOf("shell", [{ $match: {} }]), queryTypeOf("collection", undefined)]).toEqual(["aggregate", "aggregate", "find"]);
  });

  it("hands on only the selected fields, each with its chosen type", () => {
    const fields = ["a", "b", "c"].map((p) => planFieldOf({ field_path: p, user_type: "string" }));
    expect(selectedFields(fields, new Set(["a", "c"]), { c: "int" }).map((f) => [f.originalFieldName, f.dataType])).toEqual([["a", "string"], ["c", "int"]]);
  });

  it.each([
    [[null, "", "x"], "x"],
    [[null, { a: 1 }], '{"a":1}'],
    [[null, ""], "Sample data contains only empty/null values"],
    [[], "No sample data available"],
  ])("samples %j show %s", (samples, text) => expect(sampleText(samples)).toBe(text));
});
