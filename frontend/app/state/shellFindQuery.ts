// Whether a shell script is a plain find that other tools (export, result viewer) may treat as one.
import { parse } from "acorn";
import { useMemo } from "react";
import { resultKey, SHELL_COLLECTION, type ResultMetadata } from "./queryResults.ts";
import { useQueryResultsStore } from "./queryResultsStore.ts";
import { useRawQueryStore } from "./rawQueryStore.ts";
import { MongoQueryParser, type ParsedQuery } from "../shared/shellParser/index.ts";

// Acorn's nodes, read loosely: only the fields this check looks at.
interface Node {
  type: string;
  [field: string]: unknown;
}

const VALUE_CALLS = new Set(["ObjectId", "ISODate", "NumberInt", "NumberLong", "NumberDecimal"]);
const OBJECT_STAGES = new Set(["sort", "project"]);
const COUNT_STAGES = new Set(["skip", "limit"]);

const asNode = (value: unknown): Node | null => (value && typeof value === "object" && "type" in value ? (value as Node) : null);
const args = (call: Node) => call.arguments as Node[];

function isLiteral(node: Node | null): boolean {
  if (!node) return false;
  switch (node.type) {
    case "Literal":
      return node.regex === undefined && node.bigint === undefined;
    case "UnaryExpression": {
      const argument = asNode(node.argument);
      return (node.operator === "-" || node.operator === "+") && argument?.type === "Literal" && typeof argument.value === "number";
    }
    case "ArrayExpression":
      return (node.elements as Array<Node | null>).every((element) => isLiteral(element));
    case "ObjectExpression":
      return isLiteralObject(node);
    case "CallExpression": {
      const callee = asNode(node.callee);
      return callee?.type === "Identifier" && VALUE_CALLS.has(callee.name as string) && args(node).length === 1 && isLiteral(args(node)[0] ?? null);
    }
    default:
      return false;
  }
}

function isLiteralObject(node: Node | null): boolean {
  if (node?.type !== "ObjectExpression") return false;
  return (node.properties as Node[]).every((property) => {
    if (property.type !== "Property" || property.kind !== "init" || property.computed || property.method || property.shorthand) return false;
    const key = asNode(property.key);
    const plainKey = key?.type === "Identifier" || (key?.type === "Literal" && (typeof key.value === "string" || typeof key.value === "number"));
    return plainKey && isLiteral(asNode(property.value));
  });
}

const isQuotedName = (node: Node | null) => node?.type === "Literal" && typeof node.value === "string";

function isCollectionBase(node: Node | null): boolean {
  if (!node) return false;
  const isDb = (candidate: unknown) => asNode(candidate)?.type === "Identifier" && asNode(candidate)?.name === "db";
  if (node.type === "MemberExpression") {
    if (!isDb(node.object)) return false;
    return node.computed ? isQuotedName(asNode(node.property)) : asNode(node.property)?.type === "Identifier";
  }
  if (node.type === "CallExpression") {
    const callee = asNode(node.callee);
    const method = asNode(callee?.property);
    return (
      callee?.type === "MemberExpression" && !callee.computed && isDb(callee.object) && method?.name === "getCollection" &&
      args(node).length === 1 && isQuotedName(args(node)[0] ?? null)
    );
  }
  return false;
}

function methodCall(node: Node | null): { name: string; call: Node; target: Node | null } | null {
  if (node?.type !== "CallExpression") return null;
  const callee = asNode(node.callee);
  const property = asNode(callee?.property);
  if (callee?.type !== "MemberExpression" || callee.computed || property?.type !== "Identifier") return null;
  return { name: property.name as string, call: node, target: asNode(callee.object) };
}

function hasSimpleShape(script: string): boolean {
  let program: Node;
  try {
    program = parse(script, { ecmaVersion: "latest" }) as unknown as Node;
  } catch {
    return false;
  }
  const body = program.body as Node[];
  if (body.length !== 1 || body[0]?.type !== "ExpressionStatement") return false;
  let step = methodCall(asNode(body[0].expression));
  while (step && (OBJECT_STAGES.has(step.name) || COUNT_STAGES.has(step.name))) {
    const [only, ...rest] = args(step.call);
    if (!only || rest.length > 0) return false;
    if (OBJECT_STAGES.has(step.name) && !isLiteralObject(only)) return false;
    if (COUNT_STAGES.has(step.name) && !(only.type === "Literal" && /^\d+$/.test(String(only.raw)))) return false;
    step = methodCall(step.target);
  }
  if (!step || (step.name !== "find" && step.name !== "findOne")) return false;
  if (args(step.call).length > 2 || !args(step.call).every(isLiteralObject)) return false;
  return isCollectionBase(step.target);
}

/** The parsed find of a script that is one plain find chain, else null. Read on the page's
 * thread (a render needs it at once): the shape check lets through literals only, no code. */
export function simpleShellFind(script: string): ParsedQuery | null {
  if (!hasSimpleShape(script)) return null;
  let operations: ParsedQuery[];
  try {
    operations = MongoQueryParser.parse(script);
  } catch {
    return null;
  }
  const [only] = operations;
  if (operations.length !== 1 || !only) return null;
  if (only.operation === "FIND_ONE") return { ...only, limit: 1 };
  return only.operation === "FIND" ? only : null;
}

const isPlainRow = (row: unknown) => row !== null && typeof row === "object" && !Array.isArray(row);

export interface ShellFindQuery {
  isShellQuery: boolean;
  hasShellPagination: boolean;
  shellFindQuery: ParsedQuery | null;
  shellMetadata: ResultMetadata | undefined;
}

/** What a tab's shell result says about the script that made it: plain values only. */
interface ShellResultFacts {
  executedShellQuery: string | undefined;
  paginationKey: string | null | undefined;
  plainRows: boolean;
}

function shellFind(record: { type: string; encodedQuery?: string; rawBackup?: string } | null, facts: ShellResultFacts): Omit<ShellFindQuery, "shellMetadata"> {
  const isShellQuery = record?.type === "shell";
  const matches = isShellQuery && record.encodedQuery !== undefined && record.encodedQuery === facts.executedShellQuery;
  return {
    isShellQuery,
    hasShellPagination: matches && !!facts.paginationKey,
    shellFindQuery: matches && facts.plainRows && record?.rawBackup !== undefined ? simpleShellFind(record.rawBackup) : null,
  };
}

export function shellFindQueryOf(
  record: { type: string; encodedQuery?: string; rawBackup?: string } | null,
  rows: readonly unknown[] | undefined,
  metadata: ResultMetadata | undefined,
): ShellFindQuery {
  const facts = { executedShellQuery: metadata?.executedShellQuery, paginationKey: metadata?.paginationKey, plainRows: (rows ?? []).every(isPlainRow) };
  return { ...shellFind(record, facts), shellMetadata: metadata };
}

/** A tab's shell find as the stores hold it now, for an action about to use it. */
export function currentShellFindQuery(tabId: string, connectionId: string, database: string): ShellFindQuery {
  const key = resultKey(connectionId, database, SHELL_COLLECTION);
  const { documents, documentMetadata } = useQueryResultsStore.getState();
  return shellFindQueryOf(useRawQueryStore.getState().queries[tabId] ?? null, documents[tabId]?.[key], documentMetadata[tabId]?.[key]);
}

export interface ShellFindFlags {
  isShellQuery: boolean;
  hasShellPagination: boolean;
  hasSimpleFind: boolean;
}

/**
 * What a view needs to show about a tab's shell find. It selects plain values, never the rows or
 * their metadata (which can hold the rows): a component keeps what it selected until it renders
 * again, and one that follows the active tab would keep a closed tab's results until the next tab.
 */
export function useShellFindFlags(tabId: string, connectionId: string, database: string): ShellFindFlags {
  const key = resultKey(connectionId, database, SHELL_COLLECTION);
  const record = useRawQueryStore((s) => s.queries[tabId] ?? null);
  const executedShellQuery = useQueryResultsStore((s) => s.documentMetadata[tabId]?.[key]?.executedShellQuery);
  const paginationKey = useQueryResultsStore((s) => s.documentMetadata[tabId]?.[key]?.paginationKey);
  // read on every results write: the rows are looked at only for a shell tab, where they count
  const isShell = record?.type === "shell";
  const plainRows = useQueryResultsStore((s) => isShell && (s.documents[tabId]?.[key] ?? []).every(isPlainRow));
  return useMemo(() => {
    const found = shellFind(record, { executedShellQuery, paginationKey, plainRows });
    return { isShellQuery: found.isShellQuery, hasShellPagination: found.hasShellPagination, hasSimpleFind: found.shellFindQuery !== null };
  }, [record, executedShellQuery, paginationKey, plainRows]);
}
