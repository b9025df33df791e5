// The fixture report of the test-only blocks page: one block of each type,
// with a hostile Markdown text and a refused picture, answered in the page.
import type { QueryResult } from "../../report-ui/blocks/blockTypes.ts";
import type { AttachedDataSource, ReportBlock } from "../../report-ui/layout/reportDocument.ts";

export const HOSTILE_MARKDOWN = [
  "## Notes from a shared report",
  "<script>alert(1)</script>",
  "<img src=x onerror=alert(1)>",
  "[run](javascript:alert(1)) [file](file:///etc/passwd) [page](data:text/html,<b>x</b>)",
  "![svg](data:image/svg+xml,<svg onload=alert(1)>)",
  "| cell | note |",
  "|---|---|",
  '| <a href="javascript:x">go</a> | javascript:x |',
  "",
  "Kept: [Tarnwick](https://example.org) and [mail](mailto:a@b.c), ~~struck~~.",
  "",
  "```js",
  "if (a < b) alert('<b>');",
  "```",
].join("\n");

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export const FIXTURE_ATTACHMENTS: AttachedDataSource[] = [
  { id: "ds-orders", name: "Orders", alias: "orders", is_primary: true, status: "ready", dataframe_schema: { columns: [{ name: "city", type: "VARCHAR" }, { name: "total", type: "DOUBLE" }] } },
  { id: "ds-events", name: "Events", alias: "events", status: "ready", dataframe_schema: { columns: [{ name: "kind", type: "VARCHAR" }] } },
];

export const FIXTURE_BLOCKS: ReportBlock[] = [
  { id: "kpi", type: "kpi", title: "Revenue", duckdb_query: "SELECT month, revenue FROM {{DATASET}}", formatting: { unit: "currency", comparisonLabel: "vs last month" } },
  { id: "bar", type: "bar", title: "Orders by city", duckdb_query: "SELECT city, online, store FROM {{DATASET}}" },
  { id: "line", type: "line", title: "Monthly orders", duckdb_query: "SELECT month, orders FROM {{DATASET}}" },
  { id: "pie", type: "pie", title: "Share by channel", duckdb_query: "SELECT channel, count FROM {{DATASET}}" },
  { id: "doughnut", type: "doughnut", title: "Share by region", duckdb_query: "SELECT region, count FROM {{DATASET}}" },
  { id: "table", type: "table", title: "Orders", duckdb_query: "SELECT * FROM {{DATASET}}", formatting: { enableColumnSelection: true, enableColumnFilters: true } },
  { id: "text", type: "text", title: "Notes", description: HOSTILE_MARKDOWN },
  { id: "image", type: "image", title: "Logo", description: "A picture the image rule refuses", formatting: { imageUrl: "javascript:alert(1)" } },
];

const ORDERS = Array.from({ length: 23 }, (_, i) => [i + 1, ["Oslo", "Lima", "Pune", "Kyiv"][i % 4], 100 + i * 7.5, i % 3 === 0, i % 5 === 0 ? null : '{"items":[1,2]}']);

export function fixtureAnswer(blockId: string, sql: string): QueryResult {
  const kind = blockId.replace(/-\d+$/, "");
  switch (kind) {
    case "kpi":
      return { columns: ["month", "revenue"], data: Array.from({ length: 30 }, (_, i) => [`m${i}`, 1000 + Math.round(Math.sin(i / 3) * 200) + i * 30]) };
    case "bar":
      return { columns: ["city", "online", "store"], data: ["Oslo", "Lima", "Pune", "Kyiv", "Rome"].map((city, i) => [city, 20 + i * 9, 35 - i * 4]) };
    case "line":
      return { columns: ["month", "orders"], data: MONTHS.map((m, i) => [m, 40 + i * 6 + (i % 3) * 9]) };
    case "pie":
    case "doughnut":
      return { columns: ["channel", "count"], data: Array.from({ length: 10 }, (_, i) => [`Channel ${i + 1}`, 40 - i * 3]) };
    case "table": {
      if (sql.startsWith("SELECT COUNT(*)")) return { columns: ["total"], data: [[ORDERS.length]] };
      const [, limit = "10", offset = "0"] = /LIMIT (\d+) OFFSET (\d+)$/.exec(sql) ?? [];
      return { columns: ["id", "city", "total", "paid", "detail"], data: ORDERS.slice(Number(offset), Number(offset) + Number(limit)) };
    }
    default:
      return { columns: [], data: [] };
  }
}

/** `count` blocks cycling through the fixture's types, for the render benchmark. */
export function fixtureBlocks(count: number | null): ReportBlock[] {
  if (count === null) return FIXTURE_BLOCKS;
  return Array.from({ length: count }, (_, i) => {
    const base = FIXTURE_BLOCKS[i % FIXTURE_BLOCKS.length]!;
    return { ...base, id: `${base.id}-${i}` };
  });
}
