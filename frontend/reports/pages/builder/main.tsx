import { mountReportPage } from "../../report-ui/mount";
import { ReportBuilder } from "../../report-ui/builder/ReportBuilder.tsx";
import type { SuggestionFunction } from "../../report-ui/builder/suggestionSource.ts";
import { FIXTURE_ATTACHMENTS, fixtureAnswer, fixtureBlocks } from "../blocks/blocksFixture.ts";

// Test builds only: the builder on the blocks fixture, two pages, so the
// end-to-end suite can drag, resize, undo and time a page of blocks.
const startedAt = performance.now();
const count = Number(new URLSearchParams(location.search).get("count"));
// One title too long for its header, to show how headers cut it.
const LONG_TITLE = "Orders by city across every region and sales channel over the last twelve months";
const blocks = fixtureBlocks(Number.isInteger(count) && count > 0 ? count : null).map((block) => ({
  ...block,
  page_id: "page-1",
  ...(block.id === "bar" ? { title: LONG_TITLE } : {}),
}));
const layout = { v: 2, mode: "grid", cols: 12, rowHeight: 32, blocks: [], pages: [{ id: "page-1", name: "Overview" }, { id: "page-2", name: "Details" }] };

// Suggestions answered in the page, so the overlay's flow needs no service.
const suggest: SuggestionFunction = async () => [
  { id: "s-count", type: "kpi", title: "Row count", description: "How many rows the dataset holds.", duckdb_query: "SELECT COUNT(*) AS total FROM {{DATASET}}", confidence: 0.85, assumptions: [], warnings: [] },
  { id: "s-table", type: "table", title: "All rows", description: "<b>The first</b> 100 rows.", duckdb_query: "SELECT * FROM {{DATASET}} LIMIT 100", confidence: 0.55, assumptions: ["rows are orders"], warnings: [] },
];

mountReportPage(
  <ReportBuilder
    reportId="fixture"
    title="Builder fixture"
    blocks={blocks}
    layout={layout}
    attachments={FIXTURE_ATTACHMENTS}
    query={(blockId, sql) => Promise.resolve(fixtureAnswer(blockId, sql))}
    suggest={suggest}
  />,
);
requestAnimationFrame(() => requestAnimationFrame(() => {
  document.body.dataset.builderRenderedMs = String(Math.round(performance.now() - startedAt));
}));
