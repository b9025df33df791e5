import { describe, expect, it, vi } from "vitest";
import type { RawQueryEntry } from "../../../state/rawQueryStore.ts";
import { fileNameOf, isValidCollectionName, prepareExport, scopeChoices, selectCursorPage, startFailure, type PrepareInputs } from "./exportQuery.ts";
import { EXPORT_TEXTS as T } from "./exportTexts.ts";

describe("selectCursorPage", () => {
  const find = (extra: Record<string, unknown>) => ({ operation: "FIND", filter: {}, ...extra });
  it.each([
    ["page 3 of 120 results, reached by its number", find({ page: 3, pageLimit: 50 }), 20, {}, { skip: 100, limit: 20 }],
    ["the same page reached by end", find({ page: 1, pageLimit: 50 }), 20, { position: "end", totalCount: 120 }, { skip: 100, limit: 20 }],
    ["page 2 of a find limited to 60", find({ page: 2, pageLimit: 50, limit: 60 }), 10, {}, { skip: 50, limit: 10 }],
    ["start is page 1 whatever the page says", find({ page: 4, pageLimit: 50, skip: 5 }), 50, { position: "start" }, { skip: 5, limit: 50 }],
    ["the query's own skip is kept", find({ page: 2, pageLimit: 10, skip: 7 }), 10, {}, { skip: 17, limit: 10 }],
    ["unset page size counts as 50, over 500 as 500", find({ page: 2, pageLimit: 900 }), 600, {}, { skip: 500, limit: 500 }],
    ["FIND_ONE exports one document", { operation: "FIND_ONE", page: 1 }, 5, {}, { skip: 0, limit: 1 }],
  ])("%s", (_, query, rows, metadata, expected) => {
    expect(selectCursorPage(query, rows, metadata as never)).toMatchObject(expected);
  });

  it.each([
    ["no rows", find({}), 0, {}, T.nothingLoaded],
    ["a fraction of a row", find({}), 1.5, {}, T.nothingLoaded],
    ["end without a total", find({}), 10, { position: "end" }, T.lastPageLoading],
    ["a page past the query's limit", find({ page: 3, pageLimit: 50, limit: 60 }), 10, {}, T.emptyPage],
    ["a pipeline that writes", { operation: "AGGREGATE", pipeline: [{ $match: {} }, { $out: "x" }] }, 5, {}, T.writeCursor],
  ])("refuses %s", (_, query, rows, metadata, message) => {
    expect(() => selectCursorPage(query, rows, metadata as never)).toThrow(message);
  });

  it.each([
    ["appends $skip and $limit to a pipeline", [{ $match: { a: 1 } }], 2, [{ $match: { a: 1 } }, { $skip: 50 }, { $limit: 7 }]],
    ["leaves $skip out on page 1", [{ $match: {} }], 1, [{ $match: {} }, { $limit: 7 }]],
    ["appends no $skip after $count", [{ $count: "n" }], 2, [{ $count: "n" }, { $limit: 7 }]],
  ])("%s", (_, pipeline, page, expected) => {
    expect(selectCursorPage({ operation: "AGGREGATE", pipeline, page, pageLimit: 50 }, 7).pipeline).toEqual(expected);
  });
});

describe("scope matrix", () => {
  const disabled = (inputs: Parameters<typeof scopeChoices>[0]) => scopeChoices(inputs).map((choice) => choice.disabled);
  it.each([
    ["a collection tab", { isShellQuery: false, hasShellPagination: false, hasSimpleFind: false, isAggregation: false }, [false, false, false]],
    ["an aggregation tab", { isShellQuery: false, hasShellPagination: false, hasSimpleFind: false, isAggregation: true }, [true, false, false]],
    ["a paged shell result", { isShellQuery: true, hasShellPagination: true, hasSimpleFind: true, isAggregation: false }, [true, true, false]],
    ["a shell simple find", { isShellQuery: true, hasShellPagination: false, hasSimpleFind: true, isAggregation: false }, [false, false, false]],
    ["a shell command without documents", { isShellQuery: true, hasShellPagination: false, hasSimpleFind: false, isAggregation: false }, [true, true, true]],
  ])("%s", (_, inputs, expected) => {
    expect(disabled(inputs)).toEqual(expected);
  });

  it("names the cursor choice after the shell result when it is paged", () => {
    const paged = scopeChoices({ isShellQuery: true, hasShellPagination: true, hasSimpleFind: false, isAggregation: false })[2];
    expect(paged).toMatchObject({ title: T.shellCursorTitle, note: T.shellCursorNote });
    expect(scopeChoices({ isShellQuery: false, hasShellPagination: false, hasSimpleFind: false, isAggregation: false })[2]).toMatchObject({ title: T.cursorTitle });
  });
});

describe("destination collection names", () => {
  it.each([
    ["orders", true],
    ["a$b", false],
    ["system.x", false],
    ["x".repeat(120), true],
    ["x".repeat(121), false],
    ["   ", false],
  ])("%j valid: %s", (name, valid) => {
    expect(isValidCollectionName(name)).toBe(valid);
  });
});

describe("start failures and file names", () => {
  it.each([
    ["Not Found", T.unavailableTitle, T.unavailableDescription],
    ["Request failed with status 404", T.unavailableTitle, T.unavailableDescription],
    ["The folder /x does not exist", T.failedTitle, "Failed to start export: The folder /x does not exist"],
  ])("%s", (message, title, description) => {
    expect(startFailure(message)).toEqual({ title, description });
  });

  it("keeps the last component of either kind of path", () => {
    expect(fileNameOf("C:\\Users\\me\\out.csv")).toBe("out.csv");
    expect(fileNameOf("/home/me/out.json")).toBe("out.json");
  });
});

describe("prepareExport", () => {
  const plan = { schema: { fields: ["_id", "n"] }, counts: { estimated: 10, filtered: 4 }, samples: [] };
  const record = (parsedQuery: Record<string, unknown>, type: RawQueryEntry["type"] = "query"): RawQueryEntry => ({
    type,
    dbName: "shop",
    collectionName: "items",
    parsedQuery,
    executedAt: 0,
  });
  const inputs = (extra: Partial<PrepareInputs>): PrepareInputs => ({
    scope: "query",
    tabId: "t1",
    connectionId: "c1",
    record: null,
    shell: { isShellQuery: false, hasShellPagination: false, shellFindQuery: null, shellMetadata: undefined },
    rowsShown: 0,
    metadata: undefined,
    getExportPlan: vi.fn(async () => plan),
    generateShellExportPlan: vi.fn(async () => plan),
    ...extra,
  });

  it("exports a find's page on screen with its filter, sort and projection", async () => {
    const getExportPlan = vi.fn(async () => plan);
    const outcome = await prepareExport(
      inputs({
        scope: "cursor",
        record: record({ collection: "items", operation: "FIND", filter: { n: 1 }, sort: { n: -1 }, projection: { n: 1 }, skip: 0, limit: 0, page: 3, pageLimit: 50 }),
        rowsShown: 20,
        metadata: { hasNext: false, nextSkip: 0 },
        getExportPlan,
      }),
    );
    expect(getExportPlan).toHaveBeenCalledWith({ connectionId: "c1", operation: "FIND", collection: "items", database: "shop", query: { n: 1 }, sort: { n: -1 }, project: { n: 1 }, skip: 100, limit: 20 });
    expect(outcome).toMatchObject({ kind: "ready", plan: { available_fields: ["_id", "n"], filtered_count: 4, estimated_count: 10 }, query: { skip: 100, limit: 20 } });
  });

  it("exports a whole collection without the query's filter", async () => {
    const getExportPlan = vi.fn(async () => plan);
    await prepareExport(inputs({ scope: "entire", record: record({ collection: "items", operation: "FIND", filter: { n: 1 }, limit: 5 }), getExportPlan }));
    expect(getExportPlan).toHaveBeenCalledWith({ connectionId: "c1", operation: "FIND", collection: "items", database: "shop", query: {} });
  });

  it("refuses query results of a pipeline that ends in $merge", async () => {
    const outcome = await prepareExport(inputs({ record: record({ collection: "items", operation: "AGGREGATE", pipeline: [{ $merge: "x" }] }, "aggregation") }));
    expect(outcome).toEqual({ kind: "failed", description: T.writingPipeline });
  });

  it("stops at a paged shell result with nothing to export", async () => {
    const outcome = await prepareExport(
      inputs({
        shell: { isShellQuery: true, hasShellPagination: true, shellFindQuery: null, shellMetadata: { hasNext: true, nextSkip: 50, paginationKey: "k1" } },
        generateShellExportPlan: vi.fn(async () => ({ counts: { estimated: 0, filtered: 0 } })),
      }),
    );
    expect(outcome).toEqual({ kind: "toast", title: T.noResultsTitle, description: T.noResultsDescription });
  });

  it("asks for a query first, and for a supported shell result", async () => {
    expect(await prepareExport(inputs({}))).toEqual({ kind: "toast", title: T.noQueryTitle, description: T.noQueryDescription });
    const shellRecord = record({ raw: "db.x.drop()" }, "shell");
    const shell = { isShellQuery: true, hasShellPagination: false, shellFindQuery: null, shellMetadata: undefined };
    expect(await prepareExport(inputs({ record: shellRecord, shell }))).toMatchObject({ kind: "toast", title: T.noShellResultTitle });
  });

  it("turns a failing plan request into the activity event's description", async () => {
    const outcome = await prepareExport(inputs({ record: record({ collection: "items", operation: "FIND" }), getExportPlan: vi.fn(async () => Promise.reject(new Error("Connection not found"))) }));
    expect(outcome).toEqual({ kind: "failed", description: "Connection not found" });
  });
});
