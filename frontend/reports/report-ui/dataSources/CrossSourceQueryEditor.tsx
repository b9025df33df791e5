import { useMemo, useState } from "react";
import type { AttachedDataSource } from "../layout/reportDocument.ts";
import { getDataSourceColor } from "../layout/dataSourceColor.ts";
import { reportsApi } from "../reportsApi.ts";
import { aliasedSources, crossSourceProblem, crossSourceReferences, insertColumn } from "./dataSourceRules.ts";
import { StatusChip } from "./StatusChip.tsx";
import { DotIcon } from "../../../app/shared/ui/icons.tsx";

export const CROSS_EDITOR_TEXTS = {
  title: "Query across data sources",
  description: "Write SQL using the aliases of this report’s attached data sources. Add the result as a table.",
  sources: "Sources",
  noSchema: "no schema",
  noSources: "No aliased sources. Give each attached source an alias in the right-rail panel first.",
  test: "Test query",
  running: "Running…",
  failed: "Query failed",
  ok: (rows: number, columns: number) => `Preview OK — ${rows} rows, ${columns} columns.`,
  references: "References: ",
  save: "Add as table",
  cancel: "Cancel",
  placeholder: "SELECT o.id, i.sku\nFROM orders o\nJOIN items i ON i.order_id = o.id",
} as const;

export const PREVIEW_VISUALIZATION_ID = "cross-source-preview";

export interface CrossSourceQuery {
  duckdb_query: string;
  cross_source: true;
  data_source_aliases: string[];
}

type Runner = Pick<typeof reportsApi, "executeQuery">;

export interface CrossSourceQueryEditorProps {
  reportId: string;
  attachments: readonly AttachedDataSource[];
  initialQuery?: string;
  onSave: (query: CrossSourceQuery) => void;
  onClose: () => void;
  api?: Runner;
}

export function CrossSourceQueryEditor({ reportId, attachments, initialQuery = "", onSave, onClose, api = reportsApi }: CrossSourceQueryEditorProps) {
  const [sql, setSql] = useState(initialQuery);
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<{ ok: string } | { error: string } | null>(null);
  const sources = aliasedSources(attachments);
  const problem = crossSourceProblem(sql, attachments);
  const references = useMemo(() => crossSourceReferences(sql, sources.map((s) => s.alias)).aliases, [sql, sources]);

  const test = async () => {
    setRunning(true);
    setResult(null);
    try {
      const reply = (await api.executeQuery(reportId, sql, PREVIEW_VISUALIZATION_ID, undefined, { crossSource: true, dataSourceAliases: references })) as Record<string, unknown>;
      // The query reply is flat: its `data` holds the rows.
      const body = reply;
      if (body.success === false) {
        const text = [body.error, body.details].find((v) => typeof v === "string" && v !== "") as string | undefined;
        setResult({ error: text ?? CROSS_EDITOR_TEXTS.failed });
      } else {
        const rows = typeof body.rowCount === "number" ? body.rowCount : Array.isArray(body.data) ? body.data.length : 0;
        setResult({ ok: CROSS_EDITOR_TEXTS.ok(rows, Array.isArray(body.columns) ? body.columns.length : 0) });
      }
    } catch (failure) {
      setResult({ error: failure instanceof Error && failure.message ? failure.message : CROSS_EDITOR_TEXTS.failed });
    } finally {
      setRunning(false);
    }
  };

  const close = () => {
    if (!running) onClose();
  };

  return (
    <div className="rb-dialog-backdrop" role="presentation" onKeyDown={(e) => e.key === "Escape" && close()}>
      <div className="rb-dialog" role="dialog" aria-modal="true" aria-label={CROSS_EDITOR_TEXTS.title} data-testid="cross-source-query-editor">
        <h2>{CROSS_EDITOR_TEXTS.title}</h2>
        <p>{CROSS_EDITOR_TEXTS.description}</p>
        <div className="cross-source-body" style={{ display: "flex", gap: 12 }}>
          <textarea
            data-testid="cross-source-sql"
            aria-label="SQL"
            rows={10}
            placeholder={CROSS_EDITOR_TEXTS.placeholder}
            value={sql}
            onChange={(e) => {
              setSql(e.target.value);
              setResult(null);
            }}
          />
          <section aria-label={CROSS_EDITOR_TEXTS.sources}>
            <h3>{CROSS_EDITOR_TEXTS.sources}</h3>
            {sources.length === 0 && <p>{CROSS_EDITOR_TEXTS.noSources}</p>}
            {sources.map((source) => {
              const columns = source.dataframe_schema?.columns ?? [];
              return (
                <div key={source.id} data-testid={`cross-source-alias-${source.alias}`}>
                  <DotIcon size={10} fill="currentColor" style={{ color: getDataSourceColor(source.id).accent }} /> <code>{source.alias}</code> <StatusChip status={source.status} />
                  <div>
                    {columns.length === 0
                      ? CROSS_EDITOR_TEXTS.noSchema
                      : columns.map((column) => (
                          <button key={column.name} type="button" title={`Insert ${source.alias}.${column.name}`} onClick={() => setSql((current) => insertColumn(current, source.alias, column.name))}>
                            {column.name}
                          </button>
                        ))}
                  </div>
                </div>
              );
            })}
          </section>
        </div>
        {problem && <p role="alert">{problem}</p>}
        {references.length > 0 && (
          <p>
            {CROSS_EDITOR_TEXTS.references}
            {references.join(", ")}
          </p>
        )}
        {result && "error" in result && (
          <p role="alert" data-testid="cross-source-error">
            {result.error}
          </p>
        )}
        {result && "ok" in result && <p data-testid="cross-source-result">{result.ok}</p>}
        <footer>
          <button type="button" onClick={close} disabled={running}>
            {CROSS_EDITOR_TEXTS.cancel}
          </button>
          <button type="button" data-testid="cross-source-preview" disabled={problem !== null || running} onClick={() => void test()}>
            {running ? CROSS_EDITOR_TEXTS.running : CROSS_EDITOR_TEXTS.test}
          </button>
          <button
            type="button"
            data-testid="cross-source-save"
            disabled={problem !== null || running}
            onClick={() => {
              onSave({ duckdb_query: sql.trim(), cross_source: true, data_source_aliases: references });
              onClose();
            }}
          >
            {CROSS_EDITOR_TEXTS.save}
          </button>
        </footer>
      </div>
    </div>
  );
}
