// The columns a block's query reads, for the warning that a data source to
// switch to may lack them. A light lexical reading, not a SQL parser.
const KEYWORDS = new Set(
  (
    "select from where group by order having limit offset as on join inner left right full outer cross using and or not in is " +
    "null like ilike between exists case when then else end distinct all union intersect except asc desc with over partition " +
    "window filter count sum avg min max cast coalesce nullif date extract interval true false parquet_scan read_parquet " +
    "row_number rank dense_rank lag lead first last array struct unnest lateral values returning into table current_date " +
    "current_timestamp now epoch to_timestamp lower upper trim length substr substring replace concat round floor ceil abs " +
    "mod power sqrt string_agg try_cast if ifnull greatest least regexp_matches"
  ).split(" "),
);

const isKeyword = (name: string) => KEYWORDS.has(name.toLowerCase());

export function referencedColumns(query: string): string[] {
  const withoutPlaceholders = query.replace(/\{\{[^}]*\}\}/g, " ");
  const columns = new Set<string>();
  for (const match of withoutPlaceholders.matchAll(/"((?:[^"]|"")+)"/g)) columns.add(match[1]!.replaceAll('""', '"'));
  const rest = withoutPlaceholders.replace(/'(?:[^']|'')*'/g, " ").replace(/"(?:[^"]|"")*"/g, " ");

  const qualifiers = new Set<string>();
  const pairs = /\b([A-Za-z_]\w*)\s*\.\s*([A-Za-z_]\w*)\b/g;
  for (const match of rest.matchAll(pairs)) {
    qualifiers.add(match[1]!.toLowerCase());
    if (!isKeyword(match[2]!)) columns.add(match[2]!);
  }
  const sources = /\b(?:from|join)\s+([A-Za-z_]\w*)(?:\s*\.\s*[A-Za-z_]\w*)*(?:\s+(?:as\s+)?([A-Za-z_]\w*))?/gi;
  for (const match of rest.matchAll(sources)) {
    qualifiers.add(match[1]!.toLowerCase());
    if (match[2] && !isKeyword(match[2])) qualifiers.add(match[2].toLowerCase());
  }
  // Bare names: not part of a pair, not a keyword, not a qualifier.
  const withoutPairs = rest.replace(pairs, " ");
  for (const match of withoutPairs.matchAll(/\b([A-Za-z_]\w*)\b(?!\s*\.)/g)) {
    const name = match[1]!;
    if (/^\d/.test(name) || isKeyword(name) || qualifiers.has(name.toLowerCase())) continue;
    columns.add(name);
  }
  return [...columns];
}

/** The referenced columns that a schema lacks (names compared without case). */
export function missingColumns(query: string, schemaColumns: readonly string[]): string[] {
  const known = new Set(schemaColumns.map((name) => name.toLowerCase()));
  return referencedColumns(query).filter((name) => !known.has(name.toLowerCase()));
}
