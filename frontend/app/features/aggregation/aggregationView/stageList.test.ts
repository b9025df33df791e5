import { describe, expect, it } from "vitest";
import { paginationCaption } from "../../../queryKit/resultViewer/pagingCaption.ts";
import { changeOperator, createStage, loadedStages, moveStage, pageAfterReply } from "./stageList.ts";
import { AGGREGATION_OPERATORS, AGGREGATION_STAGE_TEMPLATES, defaultTemplateOf } from "./stageTemplates.ts";
import { buildAggregationPipeline } from "../../../shared/shellParser/pipelineText.ts";

describe("stage templates", () => {
  it("offers 49 templates over the 27 operators, each with a unique id, and every filled-in body builds", async () => {
    const all = Object.values(AGGREGATION_STAGE_TEMPLATES).flat();
    expect(all).toHaveLength(49);
    expect(new Set(all.map((t) => t.id)).size).toBe(49);
    expect(Object.keys(AGGREGATION_STAGE_TEMPLATES)).toEqual([...AGGREGATION_OPERATORS]);
    for (const [operator, templates] of Object.entries(AGGREGATION_STAGE_TEMPLATES)) {
      for (const template of templates) {
        // Placeholders sit inside strings, except a bare "<number>", so each body reads as written.
        const filled = template.query === "<number>" ? "1" : template.query;
        await expect(buildAggregationPipeline("c", [{ operator, query: filled, enabled: true }]), template.id).resolves.toBeInstanceOf(Array);
      }
    }
  });

  it("starts a new stage as $match with the basic match body", () => {
    const stage = createStage();
    expect(stage).toMatchObject({ operator: "$match", query: '{\n  "<field>": "<value>"\n}', enabled: true, error: "" });
    expect(stage.id).toMatch(/^[0-9a-z]{9}$/);
    expect(defaultTemplateOf("$match")?.description).toBe("Filters documents where field equals value.");
  });
});

describe("changing a stage's operator", () => {
  const group = defaultTemplateOf("$group")!;
  it.each([
    ["an unfilled template", '{\n  "<field>": "<value>"\n}', group.query],
    ["an empty body", "   ", group.query],
    ["an empty object", " {} ", group.query],
    ["a hand-written body", '{ "_id": "$city" }', '{ "_id": "$city" }'],
    ["a body comparing with < only", '{ "$expr": { "$lt": ["$a", 3] } } // a < 3', '{ "$expr": { "$lt": ["$a", 3] } } // a < 3'],
  ])("to $group with %s", (_name, query, expected) => {
    const { stage, selectedTemplateId } = changeOperator(createStage("$match", query), "$group");
    expect(stage.operator).toBe("$group");
    expect(stage.query).toBe(expected);
    expect(selectedTemplateId).toBe("group-basic");
  });
});

describe("the stage list", () => {
  it.each([
    [0, 2, ["b", "c", "a"]],
    [2, 0, ["c", "a", "b"]],
    [1, 1, ["a", "b", "c"]],
  ])("moves the stage at %i to %i", (from, to, expected) => {
    expect(moveStage(["a", "b", "c"], from, to)).toEqual(expected);
  });

  it.each([
    ["a saved aggregation", { type: "aggregation", stages: [{ operator: "$sort", query: "{a: 1}", enabled: false }, { operator: "$limit", query: "5" }] }, 2],
    ["a bare list", [{ operator: "$match", query: "{}", enabled: true }], 1],
    ["an empty payload", { type: "aggregation", stages: [] }, 0],
    ["nothing usable", { type: "aggregation" }, 0],
  ])("loads %s with fresh ids", (_name, payload, count) => {
    const first = loadedStages(payload);
    const again = loadedStages(payload);
    expect(first).toHaveLength(count);
    first.forEach((stage, i) => expect(stage.id).not.toBe(again[i]!.id));
    if (count === 2) expect(first.map((s) => [s.operator, s.enabled])).toEqual([["$sort", false], ["$limit", true]]);
  });
});

describe("paging", () => {
  it("lands on page 3 when 120 documents at 50 a page jump to the end", () => {
    const meta = { position: "end", totalCount: 120, hasNext: false };
    const landed = pageAfterReply(meta, 50);
    expect(landed).toEqual({ page: 3, startIdx: 101 });
    expect(paginationCaption(20, landed!.page, 50, meta)).toBe("Documents 101 to 120 of 120");
  });

  it.each([
    [{ position: "end", totalCount: 0 }, { page: 1, startIdx: 1 }],
    [{ position: "start", totalCount: 500 }, { page: 1, startIdx: 1 }],
    [{ position: "end" }, null],
    [{ hasNext: true }, null],
  ])("after %j lands at %j", (meta, expected) => {
    expect(pageAfterReply(meta, 50)).toEqual(expected);
  });
});
