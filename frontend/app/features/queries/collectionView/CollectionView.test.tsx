// @vitest-environment happy-dom
// The collection view against the real local backend and MongoDB stand-ins (the sample's shop).
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { queryProfiler } from "../../../shared/diagnostics/queryProfiler.ts";
import type { WorkTab } from "../../../state/tabsStore.ts";
import { sampleConnectionSuite } from "../../../../testKit/sampleConnection.ts";
import CollectionView from "./CollectionView.tsx";

const world = sampleConnectionSuite("collection-view-user");

afterEach(() => {
  cleanup();
  queryProfiler.disable();
  queryProfiler.clear();
});

const customersTab = (): WorkTab =>
  ({ id: "customers-tab", type: "collection", title: "customers", connectionId: world.connectionId, database: "shop", collection: "customers" }) as WorkTab;

describe("CollectionView", () => {
  it("gives each query field its whole tooltip", async () => {
    render(<CollectionView tab={customersTab()} visible onShellQueryChange={() => undefined} />);
    const tooltipOf = (label: string) => screen.getByText(label, { selector: "span" }).closest("[title]")?.getAttribute("title");
    await waitFor(() => expect(screen.getByText("Query", { selector: "span" })).toBeTruthy());
    expect(["Query", "Projection", "Sort", "Skip", "Limit"].map(tooltipOf)).toEqual([
      "Enter a MongoDB query in JSON format\nType $ for operators, field names are suggested automatically",
      "Specify which fields to include or exclude\nUse 1 to include, 0 to exclude fields",
      "Sort order in JSON format (1 for ascending, -1 for descending)",
      "Number of documents to skip",
      "Maximum number of documents to return",
    ]);
  });

  it("profiles a find from the Execute press to the painted rows, step by step", async () => {
    queryProfiler.enable();
    render(<CollectionView tab={customersTab()} visible onShellQueryChange={() => undefined} />);
    // the first run, on mount, paints first; the press is a run of its own
    await waitFor(() => expect(queryProfiler.read().events.some((e) => e.stage === "query.to_paint_opportunity")).toBe(true), { timeout: 60_000 });
    queryProfiler.clear();
    fireEvent.click(screen.getByRole("button", { name: "Execute" }));
    const trace = queryProfiler.forTab("customers-tab");
    expect(trace).toBeDefined();
    await waitFor(() => expect(queryProfiler.read().events.some((e) => e.stage === "query.to_paint_opportunity")).toBe(true), { timeout: 60_000 });
    const events = queryProfiler.read().events.filter((e) => e.traceId === trace);
    const at = (stage: string) => {
      const event = events.find((e) => e.stage === stage);
      expect(event, stage).toBeDefined();
      return event!;
    };
    const steps = [
      at("query.begin"),
      at("transport.fetch_to_headers"),
      at("transport.body_read_and_json_decode"),
      at("state.publish_results"),
      at("result.commit"),
    ];
    const starts = steps.map((e) => e.start);
    expect(starts).toEqual([...starts].sort((a, b) => a - b));
    expect(at("query.begin").metadata).toEqual({ scope: "find.fresh" });
    // the paint is timed from the press, and ends after the commit
    const paint = at("query.to_paint_opportunity");
    expect(paint.start).toBe(at("query.begin").start);
    expect(paint.start + paint.duration).toBeGreaterThanOrEqual(at("result.commit").start);
    expect(at("query.store_execution").duration).toBeGreaterThan(0);
  }, 120_000);
});
