import { useEffect, useState } from "react";
import { BlockRenderer } from "../../report-ui/blocks/BlockRenderer.tsx";
import type { ReportBlock } from "../../report-ui/layout/reportDocument.ts";
import { FIXTURE_ATTACHMENTS, fixtureAnswer, fixtureBlocks } from "./blocksFixture.ts";

// Test builds only: one block of each type from a fixture document, so the
// end-to-end suite can look at them in the real window in both themes.
export function BlocksFixturePage({ count, startedAt }: { count: number | null; startedAt: number }) {
  const [blocks, setBlocks] = useState<ReportBlock[]>(() => fixtureBlocks(count));
  useEffect(() => {
    // Settled once the queries have answered and two frames have drawn.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        document.body.dataset.blocksRenderedMs = String(Math.round(performance.now() - startedAt));
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [startedAt]);

  return (
    <main className="rb-fixture">
      {blocks.map((block) => (
        <section key={block.id} className="rb-fixture__cell">
          <BlockRenderer
            block={block}
            editable
            attachments={FIXTURE_ATTACHMENTS}
            primaryDataSourceId="ds-orders"
            fullQuery={(blockId, sql) => Promise.resolve(fixtureAnswer(blockId, sql))}
            onConfigChange={(changes) => setBlocks((all) => all.map((b) => (b.id === block.id ? { ...b, ...changes } : b)))}
            onSwitchDataSource={(blockId, dataSourceId) => setBlocks((all) => all.map((b) => (b.id === blockId ? { ...b, data_source_id: dataSourceId } : b)))}
          />
        </section>
      ))}
    </main>
  );
}
