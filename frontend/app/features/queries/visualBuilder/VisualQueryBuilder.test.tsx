// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { SYNC_DELAY_MS, useQuerySyncStore } from "../../../queryKit/stores/querySyncStore.ts";
import { MARKERS } from "../../../shared/documents/markers.ts";
import { conditionFromDrop, projectionFromDrop, sortFromDrop } from "./builderDrops.ts";
import VisualQueryBuilder, { BUILDER_TEXTS } from "./VisualQueryBuilder.tsx";

const HEX = "65a1b2c3d4e5f6a7b8c9d0e1";
const tab = () => useQuerySyncStore.getState().getTabState("b1");

// A drop as the tree's value cell hands it over.
function dropOn(target: Element, data: unknown) {
  const transfer = { types: ["application/json"], getData: (type: string) => (type === "application/json" ? JSON.stringify(data) : ""), dropEffect: "none" };
  fireEvent.dragOver(target, { dataTransfer: transfer });
  fireEvent.drop(target, { dataTransfer: transfer });
}

describe("fields dropped from the results", () => {
  test.each([
    [{ field: "_id", value: { [MARKERS.objectId]: HEX }, type: "ObjectId" }, { fieldType: "objectId", value: HEX }],
    [{ field: "_id", value: `ObjectId("${HEX}")`, type: "string" }, { fieldType: "objectId", value: HEX }],
    [{ field: "createdAt", value: { [MARKERS.date]: "2024-01-02T00:00:00.000Z" }, type: "Date" }, { fieldType: "date", value: "2024-01-02T00:00:00.000Z" }],
    [{ field: "big", value: { [MARKERS.integer]: "9223372036854775807" }, type: "Int64" }, { fieldType: "integer", value: "9223372036854775807" }],
    [{ field: "price", value: { [MARKERS.number]: "1.10" }, type: "Decimal128" }, { fieldType: "decimal128", value: "1.10" }],
    [{ field: "ok", value: true, type: "Boolean" }, { fieldType: "boolean", value: "true" }],
    [{ field: "name", value: "Ada", type: "String" }, { fieldType: "string", value: "Ada" }],
    [{ field: "address.city", value: null, type: "Null" }, { fieldType: "null", value: "" }],
  ])("%j on $match becomes %j", (dropped, expected) => {
    expect(conditionFromDrop(dropped)).toMatchObject({ field: dropped.field, operator: "eq", ...expected });
  });

  test.each([
    ["_id", "descending", true],
    ["user_id", "descending", true],
    ["updatedAt", "descending", true],
    ["name", "ascending", true],
    ["__v", "ascending", false],
  ])("%s sorts %s and is included: %s", (field, direction, include) => {
    expect(sortFromDrop({ field, value: 1, type: "" }).direction).toBe(direction);
    expect(projectionFromDrop({ field, value: 1, type: "" }).include).toBe(include);
  });
});

describe("VisualQueryBuilder", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useQuerySyncStore.setState({ tabStates: {} });
    useQuerySyncStore.getState().initializeTabState("b1");
  });
  afterEach(() => {
    cleanup();
    useQuerySyncStore.getState().clearTabState("b1");
    vi.useRealTimers();
  });

  test("an _id dropped on $match becomes the filter text 500 ms later", () => {
    render(<VisualQueryBuilder tabId="b1" fields={[]} />);
    dropOn(screen.getByRole("region", { name: BUILDER_TEXTS.match }), { field: "_id", value: { [MARKERS.objectId]: HEX }, type: "ObjectId" });
    expect(screen.getByLabelText(BUILDER_TEXTS.dataType)).toHaveProperty("value", "objectId");
    act(() => void vi.advanceTimersByTime(SYNC_DELAY_MS));
    expect(tab().textQuery.query).toBe(`{"_id": ObjectId("${HEX}")}`);
  });

  test("a field name guesses the type, a type change converts the value, an incomplete value shows the validation message", () => {
    render(<VisualQueryBuilder tabId="b1" fields={["itemCount", "name"]} />);
    fireEvent.click(screen.getByRole("button", { name: BUILDER_TEXTS.addCondition }));
    const field = screen.getByRole("combobox", { name: BUILDER_TEXTS.fieldName });
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "COUNT" } });
    expect(within(screen.getByRole("listbox")).getAllByRole("option").map((o) => o.textContent)).toEqual(["itemCount"]);
    fireEvent.change(field, { target: { value: "zzz" } });
    expect(screen.getByText(BUILDER_TEXTS.noField)).toBeTruthy();
    fireEvent.change(field, { target: { value: "itemCount" } });
    expect(screen.getByLabelText(BUILDER_TEXTS.dataType)).toHaveProperty("value", "number");

    fireEvent.change(screen.getByLabelText(BUILDER_TEXTS.dataType), { target: { value: "string" } });
    fireEvent.change(screen.getByPlaceholderText("value"), { target: { value: "a.b" } });
    fireEvent.change(screen.getByLabelText(BUILDER_TEXTS.dataType), { target: { value: "regex" } });
    expect(screen.getByPlaceholderText("pattern")).toHaveProperty("value", "a\\.b");

    fireEvent.change(screen.getByLabelText(BUILDER_TEXTS.dataType), { target: { value: "date" } });
    fireEvent.change(screen.getByPlaceholderText("2026-01-02T03:04:05.678Z"), { target: { value: "2025-02-30T00:00:00Z" } });
    act(() => void vi.advanceTimersByTime(SYNC_DELAY_MS));
    expect(screen.getByTestId("builder-validation-error").textContent).toBe("Enter a valid date and time.");
    expect(tab().textQuery.query).toBe("{}");
  });

  test("groups, sort, pagination and projection reach the text; a removed group leaves nothing behind", () => {
    render(<VisualQueryBuilder tabId="b1" fields={[]} />);
    fireEvent.click(screen.getByRole("button", { name: BUILDER_TEXTS.addGroup }));
    fireEvent.change(screen.getAllByLabelText("Group logic")[1]!, { target: { value: "OR" } });
    const nested = screen.getByRole("group", { name: BUILDER_TEXTS.matchAny });
    fireEvent.click(within(nested).getByRole("button", { name: BUILDER_TEXTS.addCondition }));
    fireEvent.change(within(nested).getByRole("combobox", { name: BUILDER_TEXTS.fieldName }), { target: { value: "name" } });
    fireEvent.change(within(nested).getByPlaceholderText("value"), { target: { value: "Ada" } });
    dropOn(screen.getByRole("region", { name: BUILDER_TEXTS.sort }), { field: "createdAt", value: null, type: "Date" });
    dropOn(screen.getByRole("region", { name: BUILDER_TEXTS.projection }), { field: "name", value: "Ada", type: "String" });
    fireEvent.change(screen.getByPlaceholderText(BUILDER_TEXTS.limitPlaceholder), { target: { value: "5x" } });
    act(() => void vi.advanceTimersByTime(SYNC_DELAY_MS));
    expect(tab().textQuery).toEqual({ query: '{"$or": [{"name": "Ada"}]}', projection: '{"name": 1}', sort: '{"createdAt": -1}', limit: "5", skip: "" });

    fireEvent.click(screen.getByRole("button", { name: BUILDER_TEXTS.removeGroup }));
    act(() => void vi.advanceTimersByTime(SYNC_DELAY_MS));
    expect(tab().textQuery.query).toBe("{}");
    expect(screen.getByText(BUILDER_TEXTS.noConditions)).toBeTruthy();
  });
});
