import { Fragment, useMemo, useState } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { Button } from "../../../shared/ui/Button.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { useMediaQuery, WIDE_LAYOUT } from "../../../shared/ui/useMediaQuery.ts";
import { byName, displayedType, fieldPath, relationCounts, UNKNOWN_FIELD, type SchemaField, type SchemaModel, type SchemaTable } from "./schemaModel.ts";
import { CollapsedIcon, ExpandedIcon, ReferenceIcon, CloseIcon } from "../../../shared/ui/icons.tsx";

export const TABLE_VIEW_TEXTS = {
  collections: "Collections",
  searchCollections: "Search collections…",
  clearSearch: "Clear search",
  withRelationships: "With relationships",
  otherCollections: "Other collections",
  noTables: "No collection fields were found in this sample. Choose a larger sample or regenerate after adding documents.",
  subtitle: "Collection fields and inferred references",
  expand: "Expand",
  collapse: "Collapse",
  filterFields: "Filter fields…",
  columns: ["Field", "Type", "Presence", "Key"],
  required: "Required",
  requiredTitle: "Present and non-null throughout the sampled documents",
  optional: "Optional",
  optionalTitle: "Missing or null in at least one sampled document",
  fkTitle: "Inferred reference",
  overview: "Collection overview",
  topLevel: "Top-level fields",
  requiredInSample: "Required in sample",
  nested: "Nested structures",
  relationships: "Relationships",
  noRelationships: "No relationships were inferred for this collection.",
  reading: "Reading this schema",
  readingRequired: "Required means present and non-null in the sample. It does not define a validation rule.",
  readingKeys: "PK marks the document identifier. FK marks an inferred reference, not an enforced constraint.",
} as const;

export const noCollectionsMatch = (q: string) => `No collections match “${q}”. Clear the search to see all collections.`;
export const noFieldsMatch = (q: string) => `No fields match “${q}”.`;
export const fieldsCount = (n: number) => `${n} fields`;
export const relationshipSuffix = (k: number) => (k === 0 ? "" : ` · ${k} ${k === 1 ? "relationship" : "relationships"}`);

// Breaks long names after "_", "." and "-".
const breakable = (name: string) =>
  name.split(/(?<=[_.-])/).map((part, i) => (
    <Fragment key={i}>
      {part}
      <wbr />
    </Fragment>
  ));

interface FieldRow {
  field: SchemaField;
  path: string;
  depth: number;
}

/** The visible rows of a field tree: a filter keeps fields whose path matches and the matching descendants of others. */
export function visibleFieldRows(fields: readonly SchemaField[], open: ReadonlySet<string>, filter: string): FieldRow[] {
  const text = filter.trim().toLowerCase();
  const rows: FieldRow[] = [];
  const walk = (list: readonly SchemaField[], prefix: string, depth: number): FieldRow[] => {
    const out: FieldRow[] = [];
    for (const field of list) {
      const path = prefix ? `${prefix}.${field.name}` : field.name;
      const children = field.children ?? [];
      if (text) {
        const inner = walk(children, path, depth + 1);
        if (path.toLowerCase().includes(text) || inner.length > 0) out.push({ field, path, depth }, ...inner);
      } else {
        out.push({ field, path, depth });
        if (open.has(path)) out.push(...walk(children, path, depth + 1));
      }
    }
    return out;
  };
  rows.push(...walk(fields, "", 0));
  return rows;
}

function allNestedPaths(fields: readonly SchemaField[], prefix = ""): string[] {
  return fields.flatMap((field) => {
    const path = prefix ? `${prefix}.${field.name}` : field.name;
    const children = field.children ?? [];
    return children.length > 0 ? [path, ...allNestedPaths(children, path)] : [];
  });
}

export interface SchemaTableViewProps {
  schema: SchemaModel;
  selectedTableId: string | null;
  onSelect: (table: SchemaTable) => void;
}

export function SchemaTableView({ schema, selectedTableId, onSelect }: SchemaTableViewProps) {
  const [search, setSearch] = useState("");
  const wide = useMediaQuery(WIDE_LAYOUT);
  const counts = useMemo(() => relationCounts(schema), [schema]);
  const sorted = useMemo(() => [...schema.tables].sort(byName), [schema]);
  const shown = sorted.filter((table) => table.tableName.toLowerCase().includes(search.trim().toLowerCase()));
  const selected = schema.tables.find((table) => table.id === selectedTableId) ?? sorted[0] ?? null;
  const grouped = schema.relations.length > 0;

  const item = (table: SchemaTable) => (
    <li key={table.id}>
      <button
        type="button"
        className="tw-schema-nav__item"
        aria-current={table.id === selected?.id ? "true" : undefined}
        data-testid={`schema-table-${table.tableName}`}
        onClick={() => onSelect(table)}
      >
        <span className="tw-schema-nav__name">{breakable(table.tableName)}</span>
        <span className="tw-schema-nav__meta">
          {fieldsCount(table.fields.length)}
          {relationshipSuffix(counts.get(table.id) ?? 0)}
        </span>
      </button>
    </li>
  );
  const group = (title: string, tables: SchemaTable[]) =>
    tables.length === 0 ? null : (
      <section key={title}>
        <h4>
          {title} <span>{tables.length}</span>
        </h4>
        <ul>{tables.map(item)}</ul>
      </section>
    );

  const navigator = (
    <nav className="tw-schema-nav" aria-label={TABLE_VIEW_TEXTS.collections}>
      <header>
        <h3>{TABLE_VIEW_TEXTS.collections}</h3>
        <span>{search.trim() ? `${shown.length} / ${sorted.length}` : sorted.length}</span>
      </header>
      <div className="tw-schema-nav__search">
        <Input aria-label={TABLE_VIEW_TEXTS.searchCollections} placeholder={TABLE_VIEW_TEXTS.searchCollections} value={search} onChange={(e) => setSearch(e.target.value)} />
        {search ? (
          <Button variant="ghost" size="icon" aria-label={TABLE_VIEW_TEXTS.clearSearch} onClick={() => setSearch("")}>
            <CloseIcon />
          </Button>
        ) : null}
      </div>
      {shown.length === 0 && search.trim() ? (
        <p>{noCollectionsMatch(search.trim())}</p>
      ) : grouped ? (
        <>
          {group(TABLE_VIEW_TEXTS.withRelationships, shown.filter((t) => (counts.get(t.id) ?? 0) > 0))}
          {group(TABLE_VIEW_TEXTS.otherCollections, shown.filter((t) => (counts.get(t.id) ?? 0) === 0))}
        </>
      ) : (
        <ul>{shown.map(item)}</ul>
      )}
    </nav>
  );

  const details = selected ? (
    <TableDetails key={selected.id} schema={schema} table={selected} wide={wide} onSelect={onSelect} />
  ) : (
    <p className="tw-schema-empty">{TABLE_VIEW_TEXTS.noTables}</p>
  );

  return (
    <div className="tw-schema-table-view" data-testid="schema-table-view">
      <Group orientation={wide ? "horizontal" : "vertical"} key={wide ? "wide" : "narrow"}>
        <Panel id="navigator" defaultSize={wide ? "23%" : "40%"} minSize={wide ? "16%" : "28%"} maxSize={wide ? "42%" : "50%"}>
          {navigator}
        </Panel>
        <Separator className="tw-schema-split__handle" />
        <Panel id="details">{details}</Panel>
      </Group>
    </div>
  );
}

function TableDetails({ schema, table, wide, onSelect }: { schema: SchemaModel; table: SchemaTable; wide: boolean; onSelect: (t: SchemaTable) => void }) {
  const [open, setOpen] = useState<Set<string>>(new Set());
  const [filter, setFilter] = useState("");
  const filtering = filter.trim() !== "";
  const rows = visibleFieldRows(table.fields, open, filter);
  const toggle = (path: string) => {
    const next = new Set(open);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    setOpen(next);
  };
  const tablesById = new Map(schema.tables.map((t) => [t.id, t]));
  const relations = schema.relations.filter((r) => r.fromTableId === table.id || r.toTableId === table.id);
  const end = (tableId: string, fieldId: string) => {
    const target = tablesById.get(tableId)!;
    return (
      <>
        <button type="button" className="tw-schema-link" onClick={() => onSelect(target)}>
          {target.tableName}
        </button>
        <code>{fieldPath(target.fields, fieldId) ?? UNKNOWN_FIELD}</code>
      </>
    );
  };

  return (
    <div className={wide ? "tw-schema-details tw-schema-details--wide" : "tw-schema-details"}>
      <section className="tw-schema-fields" data-testid="schema-table-details">
        <header>
          <h3>{table.tableName}</h3>
          <p>{TABLE_VIEW_TEXTS.subtitle}</p>
          <Button size="sm" variant="outline" disabled={filtering} onClick={() => setOpen(new Set(allNestedPaths(table.fields)))}>
            {TABLE_VIEW_TEXTS.expand}
          </Button>
          <Button size="sm" variant="outline" disabled={filtering} onClick={() => setOpen(new Set())}>
            {TABLE_VIEW_TEXTS.collapse}
          </Button>
          <Input aria-label={TABLE_VIEW_TEXTS.filterFields} placeholder={TABLE_VIEW_TEXTS.filterFields} value={filter} onChange={(e) => setFilter(e.target.value)} />
          <span>{fieldsCount(table.fields.length)}</span>
        </header>
        {rows.length === 0 && filtering ? (
          <p>{noFieldsMatch(filter.trim())}</p>
        ) : (
          <table className="tw-table">
            <thead>
              <tr>
                {TABLE_VIEW_TEXTS.columns.map((c) => (
                  <th key={c}>{c}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map(({ field, path, depth }) => {
                const children = field.children ?? [];
                const expanded = filtering || open.has(path);
                return (
                  <tr key={path} data-field={path}>
                    <td style={{ paddingLeft: 12 + 18 * depth }}>
                      {children.length > 0 ? (
                        <button
                          type="button"
                          className="tw-schema-expander"
                          aria-label={`${expanded ? "Collapse" : "Expand"} ${path}`}
                          aria-expanded={expanded}
                          disabled={filtering}
                          onClick={() => toggle(path)}
                        >
                          {expanded ? <ExpandedIcon /> : <CollapsedIcon />} <span>{children.length}</span>
                        </button>
                      ) : null}
                      {field.name}
                    </td>
                    <td>{displayedType(field)}</td>
                    <td>
                      {field.NN ? (
                        <span title={TABLE_VIEW_TEXTS.requiredTitle}>{TABLE_VIEW_TEXTS.required}</span>
                      ) : (
                        <span title={TABLE_VIEW_TEXTS.optionalTitle}>{TABLE_VIEW_TEXTS.optional}</span>
                      )}
                    </td>
                    <td>{field.PK ? "PK" : field.FK ? <span title={TABLE_VIEW_TEXTS.fkTitle}>FK</span> : "—"}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </section>
      <aside className="tw-schema-panel">
        <h4>{TABLE_VIEW_TEXTS.overview}</h4>
        <dl>
          <dt>{TABLE_VIEW_TEXTS.topLevel}</dt>
          <dd>{table.fields.length}</dd>
          <dt>{TABLE_VIEW_TEXTS.requiredInSample}</dt>
          <dd>{table.fields.filter((f) => f.NN).length}</dd>
          <dt>{TABLE_VIEW_TEXTS.nested}</dt>
          <dd>{table.fields.filter((f) => (f.children ?? []).length > 0).length}</dd>
        </dl>
        <h4>
          {TABLE_VIEW_TEXTS.relationships} <span>{relations.length}</span>
        </h4>
        {relations.length === 0 ? (
          <p>{TABLE_VIEW_TEXTS.noRelationships}</p>
        ) : (
          <ul data-testid="schema-relations">
            {relations.map((relation) => (
              <li key={relation.id}>
                {end(relation.fromTableId, relation.fromFieldId)} <ReferenceIcon /> {end(relation.toTableId, relation.toFieldId)}
                <small>{`${relation.type} · Inferred`}</small>
              </li>
            ))}
          </ul>
        )}
        <h4>{TABLE_VIEW_TEXTS.reading}</h4>
        <p>{TABLE_VIEW_TEXTS.readingRequired}</p>
        <p>{TABLE_VIEW_TEXTS.readingKeys}</p>
      </aside>
    </div>
  );
}
