import { useMemo, useState } from "react";
import { reportsApi } from "../reportsApi.ts";
import { isPipelineContext, refreshBody, refreshTarget, type RefreshReport } from "./dataSourceRules.ts";

export const REFRESH_DIALOG_TEXTS = {
  title: "Refresh Report Data",
  pipeline: "Aggregation Pipeline",
  filter: "Query Filter",
  editable: "(editable)",
  note: "The existing parquet file will be overwritten in-place. Dashboards will reload automatically once regeneration completes.",
  connection: "Connection",
  database: "Database",
  collection: "Collection",
  none: "—",
  fields: (n: number) => `Included Fields (${n})`,
  noConnectionNote: "This report was created before query context was stored. Re-run is not available.",
  noContextNote: "No query metadata found. Re-run is not available.",
  start: "Refresh Data",
  starting: "Starting…",
  noConnection: "This report has no stored connection_id. Re-run is not available.",
  noContext: "This report has no stored query context. Re-run is not available.",
  failed: "Failed to start refresh",
  cancel: "Cancel",
} as const;

type Starter = Pick<typeof reportsApi, "refreshReport" | "refreshDataSource">;

export interface RefreshReportDataDialogProps {
  report: RefreshReport;
  onClose: () => void;
  onStarted: (reply: { task_id?: unknown }, dataSourceId: string | null) => void;
  /** Starts the refresh instead of the reports client. */
  startRefresh?: (connectionId: string, body: Record<string, unknown>, dataSourceId: string | null) => Promise<Record<string, unknown>>;
  targetDataSourceId?: string | null;
  api?: Starter;
}

const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

export function RefreshReportDataDialog({ report, onClose, onStarted, startRefresh, targetDataSourceId, api = reportsApi }: RefreshReportDataDialogProps) {
  const target = useMemo(() => refreshTarget(report, targetDataSourceId), [report, targetDataSourceId]);
  const pipeline = isPipelineContext(target.context);
  const [editor, setEditor] = useState(() => JSON.stringify(pipeline ? target.context?.pipeline : (target.context?.query ?? {}), null, 2));
  const [parseError, setParseError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const reportId = report._id ?? report.id ?? "";
  const fields = target.fields.filter((field) => field.included !== false);
  const context = target.context;

  const edit = (value: string) => {
    setEditor(value);
    try {
      JSON.parse(value.trim() === "" ? "{}" : value);
      setParseError(null);
    } catch (failure) {
      setParseError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  const start = async () => {
    setError(null);
    if (!target.connectionId) return setError(REFRESH_DIALOG_TEXTS.noConnection);
    if (!context) return setError(REFRESH_DIALOG_TEXTS.noContext);
    const edited: unknown = JSON.parse(editor.trim() === "" ? "{}" : editor);
    const body = refreshBody(reportId, target, { ...context, ...(pipeline ? { pipeline: edited } : { query: edited }) });
    const dataSourceId = target.attachment?.id ?? null;
    setRunning(true);
    try {
      const reply = startRefresh
        ? await startRefresh(target.connectionId, body, dataSourceId)
        : dataSourceId
          ? await api.refreshDataSource(target.connectionId, dataSourceId, body)
          : await api.refreshReport(target.connectionId, reportId, body);
      if (reply && typeof reply.task_id === "string") {
        onStarted(reply, dataSourceId);
        onClose();
      }
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : REFRESH_DIALOG_TEXTS.failed);
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="rb-dialog-backdrop" role="presentation">
      <div className="rb-dialog" role="dialog" aria-modal="true" aria-label={REFRESH_DIALOG_TEXTS.title}>
        <h2>{REFRESH_DIALOG_TEXTS.title}</h2>
        <p>{report.name || reportId}</p>
        <p>{REFRESH_DIALOG_TEXTS.note}</p>
        <dl>
          <dt>{REFRESH_DIALOG_TEXTS.connection}</dt>
          <dd>{target.connectionId ?? REFRESH_DIALOG_TEXTS.none}</dd>
          <dt>{REFRESH_DIALOG_TEXTS.database}</dt>
          <dd>{text(context?.database_name) ?? text(context?.database) ?? REFRESH_DIALOG_TEXTS.none}</dd>
          <dt>{REFRESH_DIALOG_TEXTS.collection}</dt>
          <dd>{text(context?.collection_name) ?? text(context?.collection) ?? REFRESH_DIALOG_TEXTS.none}</dd>
        </dl>
        {!target.connectionId && <p>{REFRESH_DIALOG_TEXTS.noConnectionNote}</p>}
        {target.connectionId && !context && <p>{REFRESH_DIALOG_TEXTS.noContextNote}</p>}
        <label>
          {pipeline ? REFRESH_DIALOG_TEXTS.pipeline : REFRESH_DIALOG_TEXTS.filter} {REFRESH_DIALOG_TEXTS.editable}
          <textarea rows={8} value={editor} onChange={(e) => edit(e.target.value)} />
        </label>
        {parseError && <p role="alert">{parseError}</p>}
        <h3>{REFRESH_DIALOG_TEXTS.fields(fields.length)}</h3>
        <ul>
          {fields.map((field) => (
            <li key={field.field_path} title={`${field.field_path} → ${field.user_type}`}>
              {field.display_name}
            </li>
          ))}
        </ul>
        {error && <p role="alert">{error}</p>}
        <footer>
          <button type="button" onClick={onClose} disabled={running}>
            {REFRESH_DIALOG_TEXTS.cancel}
          </button>
          <button type="button" disabled={running || parseError !== null || !target.connectionId || !context} onClick={() => void start()}>
            {running ? REFRESH_DIALOG_TEXTS.starting : REFRESH_DIALOG_TEXTS.start}
          </button>
        </footer>
      </div>
    </div>
  );
}
