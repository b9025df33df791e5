import { useState } from "react";
import { Badge } from "../../../shared/ui/Badge.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { SQL_TEXTS as T, type DetectedTable, type TableSchemaInfo } from "./sqlEditorConstants.ts";
import { CollapsedIcon, ExpandedIcon } from "../../../shared/ui/icons.tsx";

export interface SchemaPanelProps {
  tables: DetectedTable[];
  schemas: Record<string, TableSchemaInfo>;
  onLoad: (table: DetectedTable) => void;
}

function stateBadge(info: TableSchemaInfo | undefined) {
  if (info?.error) return <Badge variant="destructive">{T.errorLoading}</Badge>;
  if (info?.loading) return <Badge variant="info">{T.loadingSchema}</Badge>;
  if (info?.fields) return <Badge variant="success">{T.fieldsLoaded(info.fields.length)}</Badge>;
  return <Badge variant="outline">{T.readyToLoad}</Badge>;
}

export function SchemaPanel({ tables, schemas, onLoad }: SchemaPanelProps) {
  const [collapsed, setCollapsed] = useState(false);
  if (tables.length === 0) return null;
  const loaded = tables.filter((t) => schemas[t.alias]?.fields).length;
  const loading = tables.filter((t) => schemas[t.alias]?.loading).length;
  const summary = loading > 0 ? T.loadingSchemas(loading) : loaded > 0 ? T.schemasReady(loaded) : T.clickExpand;
  return (
    <section className="tw-sql-schema" aria-label={T.schemaTitle} data-testid="sql-schema-panel">
      <header style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <strong>{T.schemaTitle}</strong>
        <span>{T.schemaDescription}</span>
        <Badge variant="outline">{T.tables(tables.length)}</Badge>
        <Badge variant="outline">{T.loaded(loaded)}</Badge>
        <Button size="sm" variant="ghost" aria-label={collapsed ? T.expand : T.collapse} title={collapsed ? T.expand : T.collapse} onClick={() => setCollapsed(!collapsed)}>
          {collapsed ? <CollapsedIcon /> : <ExpandedIcon />}
        </Button>
      </header>
      {collapsed ? (
        <p>{summary}</p>
      ) : (
        <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
          {tables.map((table) => {
            const info = schemas[table.alias];
            const unloaded = !info?.fields && !info?.loading && !info?.error;
            return (
              <div key={`${table.alias}/${table.tableName}`} className="tw-sql-schema__card" data-testid={`sql-schema-${table.alias}`} title={unloaded ? T.clickToLoad : undefined}>
                <div>
                  <strong>{table.alias}</strong>
                  {table.alias !== table.tableName ? <div>→ {table.tableName}</div> : null}
                </div>
                {stateBadge(info)}
                {info?.fields ? <div>{T.fieldsAvailable(info.fields.length)}</div> : null}
                {info?.error ? <div role="alert">{info.error}</div> : null}
                <Button size="sm" variant="outline" disabled={info?.loading === true} onClick={() => onLoad(table)}>
                  {info?.fields ? T.refreshSchema : T.loadSchema}
                </Button>
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
