// Query operators offered after "$" in the query editors.
export const QUERY_OPERATOR_COMPLETIONS: ReadonlyArray<{ label: string; detail: string }> = [
  ["$eq", "Equal to"], ["$ne", "Not equal to"], ["$gt", "Greater than"], ["$gte", "Greater than or equal"],
  ["$lt", "Less than"], ["$lte", "Less than or equal"], ["$in", "In a list"], ["$nin", "Not in a list"],
  ["$and", "All conditions"], ["$or", "Any condition"], ["$nor", "No condition"], ["$not", "Negates a condition"],
  ["$exists", "Field exists"], ["$type", "BSON type"], ["$regex", "Regular expression"], ["$options", "Regex options"],
  ["$expr", "Aggregation expression"], ["$mod", "Modulo"], ["$text", "Text search"], ["$where", "JavaScript predicate"],
  ["$all", "All elements"], ["$elemMatch", "An element matches"], ["$size", "List length"],
  ["$geoWithin", "Within a shape"], ["$geoIntersects", "Intersects a shape"], ["$near", "Near a point"],
  ["$nearSphere", "Near a point on a sphere"], ["$jsonSchema", "JSON Schema"], ["$bitsAllSet", "All bits set"],
  ["$bitsAnySet", "Any bit set"], ["$bitsAllClear", "All bits clear"], ["$bitsAnyClear", "Any bit clear"],
].map(([label, detail]) => ({ label: label!, detail: detail! }));

export function operatorCompletions(typed: string) {
  if (typed === "$") return [...QUERY_OPERATOR_COMPLETIONS];
  return QUERY_OPERATOR_COMPLETIONS.filter((entry) => entry.label.startsWith(typed));
}

export function fieldCompletions(fields: readonly string[], typed: string): string[] {
  const needle = typed.toLowerCase();
  const matching = fields.filter((field) => field.toLowerCase().includes(needle));
  const starting = matching.filter((field) => field.toLowerCase().startsWith(needle));
  const rest = matching.filter((field) => !field.toLowerCase().startsWith(needle));
  return [...starting, ...rest].slice(0, 50);
}
