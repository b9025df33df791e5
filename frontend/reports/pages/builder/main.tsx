import { mountReportPage } from "../../report-ui/mount";
import { ReportBuilder } from "../../report-ui/builder/ReportBuilder.tsx";
import { FIXTURE_ATTACHMENTS, fixtureAnswer, fixtureBlocks } from "../blocks/blocksFixture.ts";

// Test builds only: the builder on the blocks fixture, two pages, so the
// end-to-end suite can drag, resize, undo and time a page of blocks.
const startedAt = performance.now();
const count = Number(new URLSearchParams(location.search).get("count"));
const blocks = fixtureBlocks(Number.isInteger(count) && count > 0 ? count : null).map((block) => ({ ...block, page_id: "page-1" }));
const layout = { v: 2, mode: "grid", cols: 12, rowHeight: 32, blocks: [], pages: [{ id: "page-1", name: "Overview" }, { id: "page-2", name: "Details" }] };

mountReportPage(
  <ReportBuilder
    reportId="fixture"
    title="Builder fixture"
    blocks={blocks}
    layout={layout}
    attachments={FIXTURE_ATTACHMENTS}
    query={(blockId, sql) => Promise.resolve(fixtureAnswer(blockId, sql))}
  />,
);
requestAnimationFrame(() => requestAnimationFrame(() => {
  document.body.dataset.builderRenderedMs = String(Math.round(performance.now() - startedAt));
}));
