import { useEffect, useState } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { useDataRevision } from "../builder/queryRuns.ts";
import { logTelemetryOnce } from "../builder/telemetry.ts";
import { resolveEffectiveDataSourceId } from "../layout/canvasLayout.ts";
import type { AttachedDataSource, ReportBlock } from "../layout/reportDocument.ts";
import { isQueryBlockType, type BlockQueryFunction, type QueryResult } from "./blockTypes.ts";
import "./blocks.css";
import { ChartBlock } from "./ChartBlock.tsx";
import { DataSourceBadge } from "./DataSourceBadge.tsx";
import { ImageBlock } from "./ImageBlock.tsx";
import { KpiBlock } from "./KpiBlock.tsx";
import { TableBlock } from "./TableBlock.tsx";
import { TextBlock } from "./TextBlock.tsx";

export const RENDERER_TEXTS = {
  detached: "This visualization references a data source that is no longer attached. It is showing the report’s primary source instead.",
  switchToPrimary: "Switch to primary",
  reattach: "Re-attach",
  stale: "Data has been refreshed since this query was last validated.",
  revalidate: "Re-validate",
  generating: (name: string) => `Waiting for ${name} to finish generating…`,
  inError: (name: string) => `Data source ${name} is in an error state.`,
  retry: "Retry",
  unsupported: (type: string) => `Unsupported block type: ${type}`,
  fallbackName: "data source",
} as const;

export interface FullQueryOptions {
  crossSource?: boolean;
  dataSourceAliases?: string[];
}

export type FullQueryFunction = (blockId: string, sql: string, dataSourceId: string | null, options?: FullQueryOptions) => Promise<QueryResult>;

export interface BlockRendererProps {
  block: ReportBlock;
  schema?: { name: string; type: string }[] | undefined;
  editable: boolean;
  onConfigChange?: ((changes: Partial<ReportBlock>) => void) | undefined;
  query?: BlockQueryFunction | undefined;
  fullQuery?: FullQueryFunction | undefined;
  onDelete?: (() => void) | undefined;
  onDuplicate?: (() => void) | undefined;
  attachments?: readonly AttachedDataSource[] | undefined;
  primaryDataSourceId?: string | null | undefined;
  onSwitchDataSource?: ((blockId: string, dataSourceId: string) => unknown) | undefined;
  onRetryDataSource?: ((dataSourceId: string) => unknown) | undefined;
  onReattach?: ((blockId: string) => unknown) | undefined;
  fillHeight?: boolean | undefined;
  cellHeight?: number | undefined;
}

const noQuery: BlockQueryFunction = () => Promise.reject(new Error("Query failed"));

export function BlockRenderer(props: BlockRendererProps) {
  const { block, editable, attachments = [], primaryDataSourceId = null, fullQuery, query, onSwitchDataSource, onRetryDataSource, onReattach } = props;
  const id = block.id ?? "";
  const effectiveId = resolveEffectiveDataSourceId(block, attachments, primaryDataSourceId);
  const attachment = attachments.find((a) => a.id === effectiveId);
  const revision = useDataRevision(effectiveId);
  const [rerunToken, setRerunToken] = useState(0);
  const isQuery = isQueryBlockType(block.type);

  const detached = typeof block.data_source_id === "string" && block.data_source_id !== "" && attachments.length > 0 && !attachments.some((a) => a.id === block.data_source_id);
  const validated = block.last_validated_revision ?? 0;
  const stale = isQuery && validated > 0 && validated < revision;
  const name = attachment?.alias || attachment?.name || RENDERER_TEXTS.fallbackName;
  const placeholder = isQuery && (attachment?.status === "generating" || attachment?.status === "error") ? attachment.status : null;
  const showStale = stale && placeholder === null;

  useEffect(() => {
    if (!showStale) return;
    logTelemetryOnce(`stale:${id}:${revision}`, "viz.data_source.stale_indicator_shown", { vizId: id, dataSourceId: effectiveId, revisionGap: revision - validated });
  }, [showStale, id, effectiveId, revision, validated]);

  const blockQuery: BlockQueryFunction = fullQuery
    ? (sql) =>
        block.cross_source
          ? fullQuery(id, sql, null, { crossSource: true, dataSourceAliases: block.data_source_aliases ?? [] })
          : fullQuery(id, sql, effectiveId)
    : (query ?? noQuery);

  const showBadge =
    isQuery && attachments.length > 0 && editable && (attachments.length > 1 || effectiveId !== primaryDataSourceId || detached || stale || attachment?.status === "error");
  const badge = showBadge ? (
    <DataSourceBadge
      blockId={id}
      query={block.duckdb_query ?? ""}
      effectiveId={effectiveId}
      attachment={attachment}
      attachments={attachments}
      detached={detached}
      stale={stale}
      editable={editable}
      onSwitch={onSwitchDataSource}
      onRetry={onRetryDataSource}
      onReattach={onReattach}
    />
  ) : null;

  const common = { block, editable, onConfigChange: props.onConfigChange, onDelete: props.onDelete, onDuplicate: props.onDuplicate, fillHeight: props.fillHeight, badge };
  const queryCommon = { ...common, query: blockQuery, primaryDataSourceId, effectiveDataSourceId: effectiveId, revision, rerunToken };

  let content;
  if (placeholder === "generating") {
    content = (
      <div className="rb-placeholder" data-testid={`block-generating-placeholder-${id}`}>
        <span className="rb-spinner" aria-hidden="true" /> {RENDERER_TEXTS.generating(name)}
      </div>
    );
  } else if (placeholder === "error") {
    content = (
      <div className="rb-placeholder rb-placeholder--error" data-testid={`block-error-surface-${id}`}>
        <p>{RENDERER_TEXTS.inError(name)}</p>
        {attachment?.last_error ? <p className="rb-muted">{attachment.last_error}</p> : null}
        {onRetryDataSource && effectiveId ? (
          <Button size="sm" variant="outline" data-testid={`block-error-retry-${id}`} onClick={() => void onRetryDataSource(effectiveId)}>
            {RENDERER_TEXTS.retry}
          </Button>
        ) : null}
      </div>
    );
  } else {
    switch (block.type) {
      case "table":
        content = <TableBlock {...queryCommon} />;
        break;
      case "bar":
      case "line":
      case "pie":
      case "doughnut":
        content = <ChartBlock {...queryCommon} />;
        break;
      case "kpi":
        content = <KpiBlock {...queryCommon} cellHeight={props.cellHeight} />;
        break;
      case "text":
        content = <TextBlock {...common} />;
        break;
      case "image":
        content = <ImageBlock {...common} />;
        break;
      default:
        content = <p className="rb-error">{RENDERER_TEXTS.unsupported(block.type)}</p>;
    }
  }

  return (
    <div className={`rb-renderer rb-renderer--${block.type}${props.fillHeight ? " rb-renderer--fill" : ""}`} data-testid={`report-block-${id}`}>
      {detached ? (
        <div className="rb-banner rb-banner--warning" data-testid={`block-detached-banner-${id}`}>
          <span>{RENDERER_TEXTS.detached}</span>
          {onSwitchDataSource && primaryDataSourceId ? (
            <Button size="sm" variant="outline" data-testid={`block-switch-primary-${id}`} onClick={() => void onSwitchDataSource(id, primaryDataSourceId)}>
              {RENDERER_TEXTS.switchToPrimary}
            </Button>
          ) : null}
          {onReattach ? (
            <Button size="sm" variant="outline" data-testid={`block-reattach-${id}`} onClick={() => void onReattach(id)}>
              {RENDERER_TEXTS.reattach}
            </Button>
          ) : null}
        </div>
      ) : null}
      {showStale ? (
        <div className="rb-banner rb-banner--info" data-testid={`block-stale-banner-${id}`}>
          <span>{RENDERER_TEXTS.stale}</span>
          <Button size="sm" variant="outline" data-testid={`block-revalidate-${id}`} onClick={() => setRerunToken((n) => n + 1)}>
            {RENDERER_TEXTS.revalidate}
          </Button>
        </div>
      ) : null}
      {content}
    </div>
  );
}
