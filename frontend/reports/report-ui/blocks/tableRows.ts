// Filtering, sorting and slicing of loaded rows when a table pages in the page.
import { cellText } from "./cellValue.ts";
import type { TableSort } from "./tablePaging.ts";

export function filterRows(rows: readonly unknown[][], columns: readonly string[], filters: Readonly<Record<string, string>>): unknown[][] {
  const active = Object.entries(filters)
    .map(([column, text]) => [columns.indexOf(column), text.trim().toLowerCase()] as const)
    .filter(([index, text]) => index >= 0 && text !== "");
  return rows.filter((row) => active.every(([index, text]) => cellText(row[index]).toLowerCase().includes(text)));
}

function compareValues(a: unknown, b: unknown): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return cellText(a).toLowerCase().localeCompare(cellText(b).toLowerCase());
}

const isEmpty = (value: unknown) => value === null || value === undefined || value === "";

export function sortRows(rows: readonly unknown[][], columns: readonly string[], sort: TableSort | null): unknown[][] {
  const index = sort ? columns.indexOf(sort.column) : -1;
  if (!sort || index < 0) return [...rows];
  const sign = sort.direction === "asc" ? 1 : -1;
  return [...rows].sort((ra, rb) => {
    const a = ra[index];
    const b = rb[index];
    // Empty values last in both directions.
    if (isEmpty(a) || isEmpty(b)) return Number(isEmpty(a)) - Number(isEmpty(b));
    return sign * compareValues(a, b);
  });
}

export function nextSort(current: TableSort | null, column: string): TableSort {
  return current?.column === column ? { column, direction: current.direction === "asc" ? "desc" : "asc" } : { column, direction: "asc" };
}
