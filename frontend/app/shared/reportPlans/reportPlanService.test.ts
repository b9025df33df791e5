import { describe, expect, it } from "vitest";
import { FieldProfiler } from "./fieldProfiler.ts";
import { formatExportFieldName, fieldTypeOf, typeLabel, parquetType } from "./planTypes.ts";
import { encodeQueryParam } from "./queryParam.ts";
import {
  REPORT_PLAN_TEXTS,
  calculateDataQualityScore,
  convertAPIReportPlan,
  generateRecommendations,
  planForm,
  planIssues,
  type PlanSourceContext,
} from "./reportPlanService.ts";

const decode = (encoded: string) => JSON.parse(decodeURIComponent(atob(encoded)));
const context: PlanSourceContext = { connectionId: "c1", database: "shop", collection: "orders", queryType: "find", query: { filter: { a: 1 } } };
const field = (path: string, user_type: string, unique = 1, nulls = 0) => ({ field_path: path, display_name: path, user_type, detected_type: user_type, unique_count: unique, null_count: nulls, sample_values: [] });
const planOf = (rows: number, fields = [field("amount", "float")], sizeMb = 1.26, name = "Open  Orders\tQ1") =>
  convertAPIReportPlan({ id: "p1", created_at: "2024-05-01T10:00:00Z", estimated_documents: rows, estimated_size_mb: sizeMb, fields }, context, name);

describe("plan arithmetic", () => {
  it.each([
    [0, 0, "0.0 MB", "10 seconds"],
    [999, 0.04, "0.0 MB", "10 seconds"],
    [10_000, 1.26, "1.3 MB", "20 seconds"],
    [2_345_678, 812.349, "812.3 MB", "2355 seconds"],
  ])("%i rows, %f MB: %s and %s", (rows, size, dataSize, processingTime) => {
    const plan = planOf(rows, undefined, size);
    expect(plan.metadata).toMatchObject({ estimatedRows: rows, dataSize, processingTime, description: "Analytical report for Open  Orders\tQ1" });
    expect(plan.exportFormat.fileName).toBe("open_orders_q1.parquet");
  });

  it.each([
    ["integer", "int", "sum", "metric", "INT32", "INTEGER (32-bit)"],
    ["bigint", "long", "sum", "metric", "INT64", "BIGINT (64-bit)"],
    ["float", "double", "sum", "metric", "DOUBLE", "DOUBLE (Float)"],
    ["DOUBLE", "double", "sum", "metric", "DOUBLE", "DOUBLE (Float)"],
    ["boolean", "boolean", "none", "filter", "BOOLEAN", "BOOLEAN"],
    ["date", "date", "none", "dimension", "DATE", "DATE"],
    ["datetime", "timestamp", "none", "dimension", "TIMESTAMP", "TIMESTAMP"],
    ["json", "object", "none", "dimension", "STRING", "JSON (as VARCHAR)"],
    ["money", "string", "none", "dimension", "STRING", "VARCHAR (String)"],
  ])("service type %s is %s: aggregation %s, role %s, Parquet %s", (service, type, aggregationType, role, parquet, label) => {
    const [converted] = planOf(10, [field("x", service)]).fields;
    expect(converted).toMatchObject({ dataType: type, detectedType: type, aggregationType, role });
    expect(parquetType(fieldTypeOf(service))).toBe(parquet);
    expect(typeLabel(fieldTypeOf(service))).toBe(label);
  });

  it.each([
    ["Order Items.unitPrice", "order_items_unitprice"],
    ["_id", "id"],
    ["__a..b__", "a_b"],
    ["Größe (kg)", "gr_e_kg"],
  ])("export name of %s is %s", (path, name) => expect(formatExportFieldName(path)).toBe(name));
});

describe("issues, score and recommendations", () => {
  it("warns of cardinality on dimensions only, of nulls, and of large datasets", () => {
    const plan = planOf(2_000_000, [field("name", "string", 1_900_000), field("price", "float", 1_900_000), field("note", "string", 10, 1_500_000)]);
    expect(planIssues(plan)).toEqual([
      { type: "warning", field: "name", message: REPORT_PLAN_TEXTS.highCardinality(1_900_000), severity: "medium" },
      { type: "warning", field: "note", message: "High null percentage (75.0%). Data quality may be affected.", severity: "low" },
      { type: "warning", field: "dataset", message: REPORT_PLAN_TEXTS.largeDataset, severity: "medium" },
    ]);
    expect(generateRecommendations(0, 0, plan.fields, 2_000_000)).toEqual([REPORT_PLAN_TEXTS.cardinality, REPORT_PLAN_TEXTS.addFilters]);
  });

  it.each([
    [0, 0, [], 100, [REPORT_PLAN_TEXTS.looksGood]],
    [1, 2, [], 60, [REPORT_PLAN_TEXTS.fixErrors, REPORT_PLAN_TEXTS.reviewWarnings]],
    [1, 2, [field("a", "string", 1, 60), field("b", "string", 1, 30), field("c", "string", 1, 20)], 45, [REPORT_PLAN_TEXTS.fixErrors, REPORT_PLAN_TEXTS.reviewWarnings]],
    [6, 0, [], 0, [REPORT_PLAN_TEXTS.fixErrors]],
  ])("%i errors, %i warnings: score %i", (errors, warnings, fields, score, recommendations) => {
    const plan = planOf(100, fields);
    expect(calculateDataQualityScore(errors, warnings, plan.fields, 100)).toBe(score);
    expect(generateRecommendations(errors, warnings, plan.fields, 100)).toEqual(recommendations);
  });
});

describe("plan forms", () => {
  it.each([
    [{ limit: 0, skip: 0 }, { limit: 0, skip: 0 }, { limit: null, skip: null }],
    [{}, { limit: 0, skip: 0 }, { limit: null, skip: null }],
    [{ limit: 50, skip: 100 }, { limit: 50, skip: 100 }, { limit: 50, skip: 100 }],
  ])("limit and skip %j: validation %j, generation %j", (bounds, validation, generation) => {
    const plan = { ...planOf(10), sourceContext: { ...context, ...bounds } };
    expect((planForm(plan, "validation").query_metadata as Record<string, unknown>).query).toEqual({ filter: { a: 1 }, ...validation });
    expect((planForm(plan, "generation").query_metadata as Record<string, unknown>).query).toEqual({ filter: { a: 1 }, ...generation });
  });

  it("sends service types and null ratios, and an aggregation's pipeline", () => {
    const plan = { ...planOf(10, [field("n", "integer", 3, 4)]), sourceContext: { ...context, queryType: "aggregate" as const, pipeline: [{ $match: {} }] } };
    const form = planForm(plan, "generation");
    expect(form.fields).toEqual([expect.objectContaining({ field_path: "n", user_type: "integer", detected_type: "integer", nullable: true, null_percentage: 0.4, included: true })]);
    expect(form).toMatchObject({ estimated_size_mb: 1.3, sample_size: 1000, query_metadata: { query_type: "aggregate", pipeline: [{ $match: {} }], projection: null, sort: null } });
    expect(form.query_metadata).not.toHaveProperty("query");
  });
});

describe("encodeQueryParam", () => {
  it.each([
    [{ filter: { at: { $gte: { $date: "2024-01-01T00:00:00Z" } } } }, { filter: { at: { $gte: "2024-01-01T00:00:00Z" } } }],
    [{ name: "ü & %" }, { name: "ü & %" }],
    ['{"a":[1,2]}', { a: [1, 2] }],
    ["not json", {}],
    [undefined, {}],
  ])("%j round-trips as %j", (value, decoded) => expect(decode(encodeQueryParam(value))).toEqual(decoded));

  it("falls back to {} when the value cannot be serialised", () => {
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(decode(encodeQueryParam(loop))).toEqual({});
  });
});

describe("FieldProfiler", () => {
  it("walks nested paths and types values as the page sees them", () => {
    const profiles = FieldProfiler.analyzeFields([
      { _id: { $oid: "65f000000000000000000001" }, at: "2024-05-01T10:00:00Z", day: "2024-05-01", n: 1, x: { y: 2.5, z: null } },
      { _id: { $oid: "65f000000000000000000002" }, at: "May 1", n: 2.5, x: { y: 3 } },
    ]);
    const types = Object.fromEntries([...profiles].map(([path, p]) => [path, [...p.types]]));
    expect(types).toEqual({ _id: ["objectid"], at: ["datetime", "string"], day: ["date"], n: ["int", "double"], x: ["object"], "x.y": ["double", "int"], "x.z": ["null"] });
    expect(profiles.get("x.z")).toMatchObject({ nullCount: 1, totalCount: 1 });
    expect(FieldProfiler.determineDataType(profiles.get("n")!.types)).toBe("int");
  });
});
