import { useEffect, useMemo, useRef, useState } from "react";
import { logTelemetryOnce } from "../builder/telemetry.ts";
import { getDataSourceColor } from "../layout/dataSourceColor.ts";
import type { AttachedDataSource, DataSourceStatus } from "../layout/reportDocument.ts";
import { missingColumns } from "./referencedColumns.ts";
import { ErrorIcon, WarningIcon, RefreshIcon } from "../../../app/shared/ui/icons.tsx";

export const BADGE_TEXTS = {
  detached: "detached source",
  primary: "primary",
  current: "current",
  inError: "in error — refresh or retry first",
  missing: (source: string, columns: string[]) => `these columns may not exist in ${source}: ${columns.join(", ")}`,
  reattach: "Re-attach the original data source…",
  retry: "Retry data source",
  refresh: "Refresh data source",
} as const;

export interface DataSourceBadgeProps {
  blockId: string;
  query: string;
  effectiveId: string | null;
  attachment: AttachedDataSource | undefined;
  attachments: readonly AttachedDataSource[];
  detached: boolean;
  stale: boolean;
  editable: boolean;
  onSwitch?: ((blockId: string, dataSourceId: string) => unknown) | undefined;
  onRetry?: ((dataSourceId: string) => unknown) | undefined;
  onReattach?: ((blockId: string) => unknown) | undefined;
}

const sourceName = (source: AttachedDataSource | undefined) => source?.alias || source?.name || "";

export function DataSourceBadge({ blockId, query, effectiveId, attachment, attachments, detached, stale, editable, onSwitch, onRetry, onReattach }: DataSourceBadgeProps) {
  const colour = getDataSourceColor(effectiveId);
  const label = sourceName(attachment) || (detached ? BADGE_TEXTS.detached : BADGE_TEXTS.primary);
  const status: DataSourceStatus = attachment?.status ?? (detached ? "error" : "ready");
  const [open, setOpen] = useState(false);
  const [hovered, setHovered] = useState<string | null>(null);
  const root = useRef<HTMLSpanElement | null>(null);

  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  const hoveredSource = attachments.find((a) => a.id === hovered);
  const hoveredMissing = useMemo(
    () => (hoveredSource?.dataframe_schema ? missingColumns(query, hoveredSource.dataframe_schema.columns.map((c) => c.name)) : []),
    [hoveredSource, query],
  );
  useEffect(() => {
    if (!hoveredSource || hoveredMissing.length === 0) return;
    logTelemetryOnce(`field-warning:${blockId}:${hoveredSource.id}`, "viz.data_source.field_warning_shown", {
      vizId: blockId,
      dataSourceId: hoveredSource.id,
      missingColumns: hoveredMissing,
    });
  }, [blockId, hoveredSource, hoveredMissing]);

  const mark = status === "generating" ? <span className="rb-spinner" aria-hidden="true" /> : status === "error" || stale ? status === "error" ? <ErrorIcon size={12} /> : <WarningIcon size={12} /> : null;
  const content = (
    <>
      <span className="rb-ds-badge__dot" style={{ background: colour.accent }} />
      {mark}
      <span>{label}</span>
      {status !== "ready" ? <span className="rb-ds-badge__status">{status}</span> : null}
    </>
  );
  const style = { background: colour.bg, color: colour.fg, borderColor: colour.accent };
  const asMenu = editable && onSwitch !== undefined && attachments.length > 0;

  return (
    <span className="rb-ds" ref={root}>
      <span className="rb-ds-badge" style={style} data-testid={`block-ds-badge-${blockId}`}>
        {asMenu ? (
          <button type="button" className="rb-ds-badge__switch" data-testid={`block-ds-switch-${blockId}`} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
            {content}
          </button>
        ) : (
          content
        )}
      </span>
      {onRetry && !detached && effectiveId && (status === "error" || stale) ? (
        <button
          type="button"
          className="rb-ds-retry"
          data-testid={`block-ds-retry-${blockId}`}
          title={status === "error" ? BADGE_TEXTS.retry : BADGE_TEXTS.refresh}
          aria-label={status === "error" ? BADGE_TEXTS.retry : BADGE_TEXTS.refresh}
          onClick={() => void onRetry(effectiveId)}
        >
          <RefreshIcon size={12} />
        </button>
      ) : null}
      {open ? (
        <div className="rb-ds-menu" role="menu" data-testid={`block-ds-menu-${blockId}`}>
          {attachments.map((source) => {
            const inError = source.status === "error";
            const isCurrent = source.id === effectiveId;
            return (
              <button
                key={source.id}
                type="button"
                role="menuitem"
                className="rb-ds-menu__option"
                data-testid={`block-ds-option-${source.id}`}
                disabled={inError}
                onMouseEnter={() => setHovered(source.id)}
                onMouseLeave={() => setHovered(null)}
                onClick={async () => {
                  if (isCurrent) {
                    setOpen(false);
                    return;
                  }
                  await onSwitch?.(blockId, source.id);
                  setOpen(false);
                }}
              >
                <span className="rb-ds-badge__dot" style={{ background: getDataSourceColor(source.id).accent }} />
                <span>{sourceName(source) || source.id}</span>
                <span className="rb-muted">{source.status ?? "ready"}</span>
                {isCurrent ? <span className="rb-muted">{BADGE_TEXTS.current}</span> : null}
                {inError ? <span className="rb-muted">{BADGE_TEXTS.inError}</span> : null}
              </button>
            );
          })}
          {hoveredSource && hoveredMissing.length > 0 ? <p className="rb-ds-menu__warning">{BADGE_TEXTS.missing(sourceName(hoveredSource) || hoveredSource.id, hoveredMissing)}</p> : null}
          {detached && onReattach ? (
            <button type="button" role="menuitem" className="rb-ds-menu__option" data-testid={`block-ds-reattach-${blockId}`} onClick={() => void onReattach(blockId)}>
              {BADGE_TEXTS.reattach}
            </button>
          ) : null}
        </div>
      ) : null}
    </span>
  );
}
