// Server-side paging of a table block: the block's query wrapped so that the
// cloud service counts, filters, sorts and slices it in SQL.
export const PAGINATION_SIZES = [10, 25, 50, 100] as const;

export type SortDirection = "asc" | "desc";

export interface TableSort {
  column: string;
  direction: SortDirection;
}

export interface PagedQueryRequest {
  query: string;
  filters: Readonly<Record<string, string>>;
  sort: TableSort | null;
  page: number;
  pageSize: number;
}

export interface PagedQueries {
  countQuery: string;
  dataQuery: string;
}

export function quoteIdentifier(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

/** Escapes a LIKE pattern's text; the order matters (quotes first, then the escape character itself). */
export function escapeLikeText(text: string): string {
  return text.replaceAll("'", "''").replaceAll("\\", "\\\\").replaceAll("%", "\\%").replaceAll("_", "\\_");
}

export function stripFinalSemicolon(query: string): string {
  return query.trim().replace(/;\s*$/, "").trimEnd();
}

export function buildPagedQueries({ query, filters, sort, page, pageSize }: PagedQueryRequest): PagedQueries {
  // The line break ends a trailing "-- comment" before the closing parenthesis.
  const source = `(${stripFinalSemicolon(query)}\n) AS base_query`;
  const conditions = Object.entries(filters)
    .filter(([, text]) => text.trim() !== "")
    .map(
      ([column, text]) =>
        `LOWER(CAST(${quoteIdentifier(column)} AS VARCHAR)) LIKE LOWER('%${escapeLikeText(text.trim())}%') ESCAPE '\\'`,
    );
  const where = conditions.length > 0 ? ` WHERE ${conditions.join(" AND ")}` : "";
  const order = sort ? ` ORDER BY ${quoteIdentifier(sort.column)} ${sort.direction.toUpperCase()}` : "";
  return {
    countQuery: `SELECT COUNT(*) AS total FROM ${source}${where}`,
    dataQuery: `SELECT * FROM ${source}${where}${order} LIMIT ${pageSize} OFFSET ${page * pageSize}`,
  };
}

/** The total of a count query's reply: the first cell of its first row, 0 when absent or not a number. */
export function readTotal(result: { data?: unknown[][] } | null | undefined): number {
  const cell = result?.data?.[0]?.[0];
  const value = typeof cell === "number" ? cell : typeof cell === "string" && cell.trim() !== "" ? Number(cell) : NaN;
  return Number.isFinite(value) ? value : 0;
}

/** Up to five page numbers (0-based), starting two before the current page once it is past the third. */
export function visiblePages(page: number, pageCount: number): number[] {
  const start = Math.max(0, Math.min(page - 2, pageCount - 5));
  const pages: number[] = [];
  for (let p = start; p < Math.min(pageCount, start + 5); p++) pages.push(p);
  return pages;
}
