// What the translator understands, one line per construct. supported-features is written from this
// table, and the stand-in's tests run one statement of each row.
export interface SqlFeature {
  operation: "SELECT" | "INSERT" | "UPDATE" | "DELETE";
  id: string;
  line: string;
}

export const SQL_FEATURES: readonly SqlFeature[] = [
  { operation: "SELECT", id: "columns", line: "SELECT * or a list of columns, with AS aliases" },
  { operation: "SELECT", id: "comparison", line: "WHERE with =, !=, <>, <, <=, >, >=" },
  { operation: "SELECT", id: "in", line: "IN (...) and NOT IN (...)" },
  { operation: "SELECT", id: "between", line: "BETWEEN a AND b" },
  { operation: "SELECT", id: "null", line: "IS NULL and IS NOT NULL" },
  { operation: "SELECT", id: "logic", line: "AND, OR, NOT and parentheses" },
  { operation: "SELECT", id: "like", line: "LIKE and NOT LIKE with % and _ (anchored; every other character is literal)" },
  { operation: "SELECT", id: "order", line: "ORDER BY column [ASC|DESC], ..." },
  { operation: "SELECT", id: "limit", line: "LIMIT n, LIMIT n OFFSET m, LIMIT m, n" },
  { operation: "SELECT", id: "count", line: "COUNT(*) alone counts the matching documents" },
  { operation: "SELECT", id: "distinct", line: "SELECT DISTINCT columns" },
  { operation: "SELECT", id: "group", line: "GROUP BY with COUNT, SUM, AVG, MIN, MAX and HAVING" },
  { operation: "SELECT", id: "join", line: "[INNER] JOIN and LEFT [OUTER] JOIN ... ON a.x = b.y (as $lookup)" },
  { operation: "SELECT", id: "dates", line: "DATE(), YEAR(), MONTH(), DAY(), DAYOFWEEK(), DAYOFYEAR(), WEEK(), HOUR(), MINUTE(), SECOND()" },
  { operation: "INSERT", id: "insert", line: "INSERT INTO t (columns) VALUES (...), (...)" },
  { operation: "UPDATE", id: "update", line: "UPDATE t SET column = value, column = column + n WHERE ..." },
  { operation: "DELETE", id: "delete", line: "DELETE FROM t WHERE ..." },
];

export const SQL_DATA_TYPES = {
  supported: ["Numbers", "Text in single quotes", "TRUE and FALSE", "NULL"],
  conversion:
    "Numbers and texts are compared as MongoDB compares them; a quoted text is never read as a date, so compare dates through the date functions (YEAR(created_at) = 2024).",
};

export const SQL_LIMITATIONS = [
  "One statement at a time",
  "No subqueries, UNION, WITH, CASE or window functions",
  "RIGHT, FULL and CROSS JOIN are not supported; a JOIN condition is one equality of two columns",
  "UPDATE sets values or adds to a number; other expressions are refused",
];

export function supportedFeatures() {
  const operations = [...new Set(SQL_FEATURES.map((feature) => feature.operation))];
  const features: Record<string, string[]> = {};
  for (const operation of operations) {
    const lines = SQL_FEATURES.filter((feature) => feature.operation === operation).map((feature) => `  - ${feature.line}`);
    features[operation] = ["Supported:", ...lines];
  }
  return { operations, features, data_types: SQL_DATA_TYPES, limitations: SQL_LIMITATIONS };
}
