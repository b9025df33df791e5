import type { FullQueryFunction } from "../blocks/BlockRenderer.tsx";
import { resolveEffectiveDataSourceId } from "../layout/canvasLayout.ts";
import type { ReportBlock } from "../layout/reportDocument.ts";

/** A block's query: cross-source blocks name their aliases, any other its own source or the fallback. */
export function blockQuery(block: ReportBlock, query: FullQueryFunction, attachments: readonly { id: string }[], fallbackId: string | null): FullQueryFunction {
  return (blockId, sql, _dataSourceId, options) =>
    block.cross_source
      ? query(blockId, sql, null, { crossSource: true, dataSourceAliases: block.data_source_aliases ?? [], ...options })
      : query(blockId, sql, resolveEffectiveDataSourceId(block, attachments, fallbackId));
}
