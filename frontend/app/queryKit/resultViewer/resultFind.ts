// Text search inside a page of results: tree nodes, table rows and the JSON text.
import type { TreeNode } from "./resultRows.ts";

export const TREE_SCROLL_DELAY_MS = 100;
export const JSON_FIND_DELAY_MS = 150;

export interface FindOptions {
  query: string;
  matchCase: boolean;
}

export const contains = (text: string, { query, matchCase }: FindOptions) =>
  query !== "" && (matchCase ? text.includes(query) : text.toLowerCase().includes(query.toLowerCase()));

export interface TreeMatches {
  /** Paths of matching nodes in display order. */
  paths: string[];
  /** Every ancestor of a match, to be expanded. */
  ancestors: Set<string>;
}

export function findInTree(roots: TreeNode[], options: FindOptions): TreeMatches {
  const paths: string[] = [];
  const ancestors = new Set<string>();
  const visit = (node: TreeNode, chain: string[]) => {
    if (contains(node.key, options) || contains(node.value, options)) {
      paths.push(node.path);
      for (const path of chain) ancestors.add(path);
    }
    for (const child of node.fields) visit(child, [...chain, node.path]);
  };
  if (options.query !== "") for (const root of roots) visit(root, []);
  return { paths, ancestors };
}

/** Ancestors of one node path ("0.a.b" -> "0", "0.a"). */
export function pathAncestors(path: string): string[] {
  const parts = path.split(".");
  return parts.slice(1).map((_, i) => parts.slice(0, i + 1).join("."));
}

export function findInRows(rows: Record<string, unknown>[], options: FindOptions): number[] {
  if (options.query === "") return [];
  const hits: number[] = [];
  rows.forEach((row, index) => {
    if (contains(JSON.stringify(row) ?? "", options)) hits.push(index);
  });
  return hits;
}

/** Start offsets of every occurrence of the query in the text, plain text and not overlapping. */
export function findInText(text: string, options: FindOptions): number[] {
  const { query, matchCase } = options;
  if (query === "") return [];
  const haystack = matchCase ? text : text.toLowerCase();
  const needle = matchCase ? query : query.toLowerCase();
  const hits: number[] = [];
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) hits.push(at);
  return hits;
}

/** The next (or previous) match index, cycling; -1 without matches. */
export function stepMatch(current: number, count: number, direction: 1 | -1): number {
  if (count === 0) return -1;
  if (current < 0) return direction === 1 ? 0 : count - 1;
  return (current + direction + count) % count;
}

export const matchCounter = (current: number, count: number) => (count === 0 ? "No matches" : `${current + 1}/${count}`);
