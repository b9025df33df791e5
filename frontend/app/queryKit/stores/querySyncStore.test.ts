import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { validateQuerySyncStore } from "../../shared/persistence/index.ts";
import { SYNC_DELAY_MS, useQuerySyncStore } from "./querySyncStore.ts";
import { newItemId, type Condition, type VisualQuery } from "../visualQueryCodec/visualQueryCodec.ts";

const store = () => useQuerySyncStore.getState();
const tab = () => store().getTabState("t1");

const withCondition = (visual: VisualQuery, change: Partial<Condition>): VisualQuery => ({
  ...visual,
  match: { ...visual.match, conditions: [{ id: newItemId(), field: "n", operator: "eq", value: "", fieldType: "string", ...change }] },
});

beforeEach(() => {
  vi.useFakeTimers();
  useQuerySyncStore.setState({ tabStates: {} });
  store().initializeTabState("t1");
});
afterEach(() => {
  store().clearTabState("t1");
  store().clearTabState("t2");
  vi.useRealTimers();
});

describe("query sync", () => {
  test("a text change reaches the builder 500 ms after the last keystroke, and the text stays as typed", () => {
    store().updateTextQuery("t1", { query: "{a: 1" });
    vi.advanceTimersByTime(SYNC_DELAY_MS - 1);
    store().updateTextQuery("t1", { query: "{a: 1}" });
    vi.advanceTimersByTime(SYNC_DELAY_MS - 1);
    expect(tab().lastChangedBy).toBe("text");
    expect(tab().visualQuery.match.conditions).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(tab()).toMatchObject({ lastChangedBy: null, visualError: null, syncInProgress: false, textQuery: { query: "{a: 1}" } });
    expect(tab().visualQuery.match.conditions).toMatchObject([{ field: "a", operator: "eq", value: "1", fieldType: "number" }]);
  });

  test("a text the builder cannot show keeps the text and shows why; the builder ignores edits until the text changes", () => {
    store().updateTextQuery("t1", { query: "{$expr: {$gt: ['$a', 1]}}" });
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(tab().visualError).toBe("The $expr condition needs to be edited in the query text above.");
    const before = tab().visualQuery;
    store().updateVisualQuery("t1", withCondition(before, { value: "x" }));
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(tab().visualQuery).toBe(before);
    expect(tab().textQuery.query).toBe("{$expr: {$gt: ['$a', 1]}}");
    store().updateTextQuery("t1", { query: "{}" });
    expect(tab().visualError).toBeNull();
  });

  test("a builder change is written to the text; an incomplete condition leaves the text and sets the validation error", () => {
    const visual = tab().visualQuery;
    store().updateVisualQuery("t1", withCondition(visual, { fieldType: "integer", value: "3000000000" }));
    expect(tab().lastChangedBy).toBe("visual");
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(tab().textQuery).toMatchObject({ query: '{"n": NumberLong("3000000000")}', projection: "{}", sort: "{}" });

    store().updateVisualQuery("t1", withCondition(visual, { fieldType: "date", value: "2025-02-30T00:00:00Z" }));
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(tab().visualValidationError).toBe("Enter a valid date and time.");
    expect(tab().textQuery.query).toBe('{"n": NumberLong("3000000000")}');
  });

  test("within 500 ms the side changed last wins", () => {
    store().updateTextQuery("t1", { query: "{a: 1}" });
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    const visual = tab().visualQuery;
    // The builder, then the text: the text wins and the builder follows it.
    store().updateVisualQuery("t1", withCondition(visual, { field: "b", value: "from builder" }));
    vi.advanceTimersByTime(200);
    store().updateTextQuery("t1", { query: "{c: 2}" });
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(tab().textQuery.query).toBe("{c: 2}");
    expect(tab().visualQuery.match.conditions).toMatchObject([{ field: "c" }]);
    // The text, then the builder: the builder's edit is refused while the text is pending.
    store().updateTextQuery("t1", { query: "{d: 3}" });
    store().updateVisualQuery("t1", withCondition(tab().visualQuery, { field: "e", value: "x" }));
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(tab().textQuery.query).toBe("{d: 3}");
    expect(tab().visualQuery.match.conditions).toMatchObject([{ field: "d" }]);
  });

  test("changes during a sync and unchanged builder values are ignored; each tab has its own timer; clearing cancels it", () => {
    store().setSyncInProgress("t1", true);
    store().updateTextQuery("t1", { query: "{a: 1}" });
    store().updateVisualQuery("t1", withCondition(tab().visualQuery, { value: "x" }));
    expect(tab()).toMatchObject({ lastChangedBy: null, textQuery: { query: "{}" } });
    store().setSyncInProgress("t1", false);

    store().updateVisualQuery("t1", JSON.parse(JSON.stringify(tab().visualQuery)));
    expect(tab().lastChangedBy).toBeNull();

    store().initializeTabState("t2");
    store().updateTextQuery("t1", { query: "{a: 1}" });
    vi.advanceTimersByTime(300);
    store().updateTextQuery("t2", { query: "{b: 1}" });
    vi.advanceTimersByTime(SYNC_DELAY_MS - 300);
    expect(tab().lastChangedBy).toBeNull();
    expect(store().getTabState("t2").lastChangedBy).toBe("text");
    store().clearTabState("t2");
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(store().tabStates.t2).toBeUndefined();
  });

  test("a condition without a field name is not written", () => {
    const visual = tab().visualQuery;
    store().updateVisualQuery("t1", withCondition(visual, { field: "", value: "x" }));
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    expect(tab().visualValidationError).toBe("Use a field name and a supported comparison operator.");
  });

  test("a stored state keeps a well-formed builder model and never a running sync; a damaged model drops the state", () => {
    store().updateTextQuery("t1", { query: "{a: {$gt: 1}}" });
    vi.advanceTimersByTime(SYNC_DELAY_MS);
    const saved = JSON.parse(JSON.stringify({ tabStates: { good: { ...tab(), syncInProgress: true, visualQuery: { ...tab().visualQuery, comment: "kept" } }, bad: { ...tab(), visualQuery: { ...tab().visualQuery, match: { optr: "XOR" } } } } }));
    const loaded = validateQuerySyncStore(saved) as { tabStates: Record<string, { syncInProgress: boolean; visualQuery: VisualQuery }> };
    expect(Object.keys(loaded.tabStates)).toEqual(["good"]);
    expect(loaded.tabStates.good!.syncInProgress).toBe(false);
    expect(loaded.tabStates.good!.visualQuery).toEqual({ ...tab().visualQuery, comment: "kept" });
  });
});
