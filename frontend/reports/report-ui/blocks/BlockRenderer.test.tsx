// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bumpPageDataSourceRevision, useQueryRunStore } from "../builder/queryRuns.ts";
import type { AttachedDataSource, ReportBlock } from "../layout/reportDocument.ts";
import { BlockRenderer } from "./BlockRenderer.tsx";

afterEach(cleanup);
beforeEach(() => useQueryRunStore.setState({ queryStatuses: {}, dataSourceRevisions: {} }));

const ready: AttachedDataSource = { id: "a", alias: "orders", status: "ready" };
const kpi: ReportBlock = { id: "k", type: "kpi", title: "Total", duckdb_query: "SELECT 1" };
const answer = () => Promise.resolve({ columns: ["n"], data: [[1]] });

function draw(block: ReportBlock, attachments: AttachedDataSource[], callbacks = {}) {
  render(<BlockRenderer block={block} editable attachments={attachments} primaryDataSourceId="a" fullQuery={answer} {...callbacks} />);
}

describe("BlockRenderer", () => {
  it.each([
    ["generating", [{ ...ready, status: "generating" as const }], "block-generating-placeholder-k", "Waiting for orders to finish generating…"],
    ["in error", [{ ...ready, status: "error" as const, last_error: "Upload failed" }], "block-error-surface-k", "Data source orders is in an error state."],
  ])("shows the %s placeholder instead of the block", (_name, attachments, testId, text) => {
    draw(kpi, attachments, { onRetryDataSource: vi.fn() });
    expect(screen.getByTestId(testId).textContent).toContain(text);
    expect(screen.queryByTestId("kpi-value-k")).toBeNull();
  });

  it("says when a block's source is no longer attached", () => {
    draw({ ...kpi, data_source_id: "gone" }, [ready], { onSwitchDataSource: vi.fn(), onReattach: vi.fn() });
    expect(screen.getByTestId("block-detached-banner-k").textContent).toContain("no longer attached");
    expect(screen.getByTestId("block-switch-primary-k")).toBeTruthy();
    expect(screen.getByTestId("block-reattach-k")).toBeTruthy();
    expect(screen.getByTestId("block-ds-badge-k").textContent).toContain("orders");
  });

  it("marks a block stale once its source was refreshed after the last validation, and logs it once", () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    bumpPageDataSourceRevision("a");
    bumpPageDataSourceRevision("a");
    draw({ ...kpi, last_validated_revision: 1 }, [ready]);
    expect(screen.getByTestId("block-stale-banner-k").textContent).toContain("Data has been refreshed since this query was last validated.");
    expect(info).toHaveBeenCalledWith('[TELEMETRY] viz.data_source.stale_indicator_shown {"vizId":"k","dataSourceId":"a","revisionGap":1}');
    info.mockRestore();
  });

  it("names an unknown type and leaves a one-source block without a badge", () => {
    draw({ id: "x", type: "map" }, [ready]);
    expect(screen.getByText("Unsupported block type: map")).toBeTruthy();
    draw(kpi, [ready]);
    expect(screen.queryByTestId("block-ds-badge-k")).toBeNull();
  });
});
