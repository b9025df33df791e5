import { useEffect, useState } from "react";
import { copyToClipboard, formatSchemaForCopy, getDataTypeColor, type SchemaFieldInfo } from "./schemaTypes.ts";

const COPIED_MS = 1500;

export function SchemaField({ fields, maxHeight = "300px", showSearch = true, searchFrom = 9 }: { fields: readonly SchemaFieldInfo[]; maxHeight?: string; showSearch?: boolean; searchFrom?: number }) {
  const [search, setSearch] = useState("");
  const [copied, setCopied] = useState<string | null>(null);
  useEffect(() => {
    if (copied === null) return;
    const timer = setTimeout(() => setCopied(null), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const searching = showSearch && fields.length >= searchFrom;
  const needle = search.trim().toLowerCase();
  const shown = searching && needle ? fields.filter((f) => f.name.toLowerCase().includes(needle)) : fields;
  return (
    <div className="rb-schema">
      {searching && <input type="search" placeholder="Search fields..." value={search} onChange={(e) => setSearch(e.target.value)} />}
      <div className="rb-schema__fields" style={{ maxHeight, overflow: "auto" }}>
        {shown.length === 0 && <p>{fields.length === 0 ? "No fields available" : "No fields match your search"}</p>}
        {shown.map((field) => (
          <button key={field.name} type="button" title={`Click to copy: ${field.name}`} className={copied === field.name ? "rb-schema__field--copied" : undefined} onClick={() => void copyToClipboard(field.name, () => setCopied(field.name))}>
            <span>{field.name}</span>
            <span className="rb-schema__chip" style={getDataTypeColor(field.type)}>{field.type}</span>
          </button>
        ))}
      </div>
      <footer>{searching && needle ? `${shown.length} of ${fields.length} fields shown` : `${fields.length} fields • Click any field to copy`}</footer>
    </div>
  );
}

export function SchemaPanel({ fields }: { fields: readonly SchemaFieldInfo[] }) {
  const [open, setOpen] = useState(false);
  if (fields.length === 0) return null;
  return (
    <section className="rb-schema-panel">
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        Dataset schema <span>{`${fields.length} fields`}</span>
      </button>
      {open && (
        <>
          <button type="button" onClick={() => void copyToClipboard(formatSchemaForCopy(fields))}>Copy All</button>
          <SchemaField fields={fields} maxHeight="400px" searchFrom={13} />
          <p>
            Click any field to copy it. Use <code>{"{{DATASET}}"}</code> as your table reference in queries.
          </p>
        </>
      )}
    </section>
  );
}
