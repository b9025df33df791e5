// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useQueryRunStore } from "../builder/queryRuns.ts";
import type { ReportBlock } from "../layout/reportDocument.ts";
import type { QueryResult } from "./blockTypes.ts";
import { TableBlock } from "./TableBlock.tsx";

afterEach(cleanup);

interface Call {
  sql: string;
  resolve: (result: QueryResult) => void;
  reject: (error: Error) => void;
}

/** A query function that records every SQL text and answers when the test says so. */
function recordingQuery() {
  const calls: Call[] = [];
  const query = (sql: string) =>
    new Promise<QueryResult>((resolve, reject) => {
      calls.push({ sql, resolve, reject });
    });
  return { calls, query };
}

/** Answers the pending calls: a count of 100 rows, or ten rows of the page. */
async function answer(calls: Call[], from = 0) {
  await act(async () => {
    for (const call of calls.slice(from)) {
      if (call.sql.startsWith("SELECT COUNT(*)")) call.resolve({ columns: ["total"], data: [[100]] });
      else {
        const offset = Number(/OFFSET (\d+)$/.exec(call.sql)?.[1] ?? 0);
        call.resolve({ columns: ["id", "name"], data: Array.from({ length: 10 }, (_, i) => [offset + i, `row ${offset + i}`]) });
      }
    }
  });
}

function block(query: string): ReportBlock {
  return { id: "t1", type: "table", title: "Orders", duckdb_query: query };
}

function renderTable(query: string, run: (sql: string) => Promise<QueryResult>) {
  const props = { editable: false, query: run, primaryDataSourceId: null, effectiveDataSourceId: "ds1", revision: 0 };
  const view = render(<TableBlock block={block(query)} {...props} />);
  return { rerender: (next: string) => view.rerender(<TableBlock block={block(next)} {...props} />) };
}

describe("TableBlock with paging in SQL", () => {
  it("loads page 0 of a new query once, not the page it was on", async () => {
    const { calls, query } = recordingQuery();
    const table = renderTable("SELECT * FROM {{DATASET}}", query);
    expect(calls.map((c) => c.sql)).toHaveLength(2);
    await answer(calls);
    fireEvent.click(screen.getByRole("button", { name: "4" }));
    expect(calls.at(-1)!.sql).toMatch(/LIMIT 10 OFFSET 30$/);
    await answer(calls, 2);
    expect(screen.getByText("Showing 31 to 40 of 100 results")).toBeTruthy();

    const before = calls.length;
    table.rerender("SELECT id, name FROM {{DATASET}} WHERE id > 5;");
    await answer(calls, before);
    const newCalls = calls.slice(before).map((c) => c.sql);
    expect(newCalls).toEqual([
      "SELECT COUNT(*) AS total FROM (SELECT id, name FROM {{DATASET}} WHERE id > 5\n) AS base_query",
      "SELECT * FROM (SELECT id, name FROM {{DATASET}} WHERE id > 5\n) AS base_query LIMIT 10 OFFSET 0",
    ]);
    expect(screen.getByText("Showing 1 to 10 of 100 results")).toBeTruthy();
  });

  it("ignores a late failure of an older run after a newer success", async () => {
    const { calls, query } = recordingQuery();
    const table = renderTable("SELECT 1", query);
    table.rerender("SELECT 2");
    await answer(calls, 2);
    expect(useQueryRunStore.getState().queryStatuses.t1).toMatchObject({ isValid: true, hasExecuted: true });
    await act(async () => {
      calls[0]!.reject(new Error("Binder Error: old query"));
      calls[1]!.reject(new Error("Binder Error: old query"));
    });
    expect(screen.queryByText("Binder Error: old query")).toBeNull();
    expect(screen.getByText("row 0")).toBeTruthy();
    expect(useQueryRunStore.getState().queryStatuses.t1).toMatchObject({ isValid: true, hasExecuted: true });
  });

  it("shows a failure's message and records it", async () => {
    const { calls, query } = recordingQuery();
    renderTable("SELECT nope", query);
    await act(async () => calls.forEach((c) => c.reject(new Error("Catalog Error: nope"))));
    expect(screen.getByText("Catalog Error: nope")).toBeTruthy();
    expect(useQueryRunStore.getState().queryStatuses.t1).toMatchObject({ isValid: false, error: "Catalog Error: nope" });
  });

  it("shows cell values as text, never as markup", async () => {
    const { calls, query } = recordingQuery();
    renderTable("SELECT html", query);
    await act(async () => {
      calls[0]!.resolve({ columns: ["total"], data: [[1]] });
      calls[1]!.resolve({ columns: ["html", "flag", "empty"], data: [["<img src=x onerror=alert(1)>", true, null]] });
    });
    expect(screen.getByText("<img src=x onerror=alert(1)>")).toBeTruthy();
    expect(document.querySelector("td img")).toBeNull();
    expect(screen.getByText("true").className).toContain("rb-pill");
    expect(screen.getByText("null")).toBeTruthy();
  });
});
