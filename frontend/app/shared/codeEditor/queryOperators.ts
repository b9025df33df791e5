// Query operators offered after "$" in the query editors.
export const QUERY_OPERATOR_COMPLETIONS: ReadonlyArray<{ label: string; detail: string }> = [
  ["$eq", "Matches values that are equal to a specified value"],
  ["$gt", "Matches values that are greater than a specified value"],
  ["$gte", "Matches values that are greater than or equal to a specified value"],
  ["$in", "Matches any of the values specified in an array"],
  ["$lt", "Matches values that are less than a specified value"],
  ["$lte", "Matches values that are less than or equal to a specified value"],
  ["$ne", "Matches all values that are not equal to a specified value"],
  ["$nin", "Matches none of the values specified in an array"],
  ["$and", "Joins query clauses with a logical AND; returns documents that match all the clauses"],
  ["$not", "Inverts the effect of a query expression; returns documents that do not match it"],
  ["$nor", "Joins query clauses with a logical NOR; returns documents that fail to match all the clauses"],
  ["$or", "Joins query clauses with a logical OR; returns documents that match any of the clauses"],
  ["$exists", "Matches documents that have the specified field"],
  ["$type", "Selects documents if a field is of the specified type"],
  ["$expr", "Allows use of aggregation expressions within the query language"],
  ["$jsonSchema", "Validates documents against the given JSON Schema"],
  ["$mod", "Performs a modulo operation on the value of a field and selects documents with a specified result"],
  ["$regex", "Selects documents where values match a specified regular expression"],
  ["$text", "Performs text search"],
  ["$where", "Matches documents that satisfy a JavaScript expression"],
  ["$all", "Matches arrays that contain all elements specified in the query"],
  ["$elemMatch", "Selects documents if an element in the array field matches all the specified conditions"],
  ["$size", "Selects documents if the array field is a specified size"],
  ["$bitsAllClear", "Matches numeric or binary values in which a set of bit positions all have a value of 0"],
  ["$bitsAllSet", "Matches numeric or binary values in which a set of bit positions all have a value of 1"],
  ["$bitsAnyClear", "Matches numeric or binary values in which any bit from a set of bit positions has a value of 0"],
  ["$bitsAnySet", "Matches numeric or binary values in which any bit from a set of bit positions has a value of 1"],
  ["$geoIntersects", "Selects geometries that intersect with a GeoJSON geometry"],
  ["$geoWithin", "Selects geometries within a bounding GeoJSON geometry"],
  ["$near", "Returns geospatial objects in proximity to a point"],
  ["$nearSphere", "Returns geospatial objects in proximity to a point on a sphere"],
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
