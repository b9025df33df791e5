// SQL to MongoDB: node-sql-parser reads the grammar; this module walks its tree and builds query
// data (filters, pipelines, updates) by hand. Nothing here writes text that is later run, and a
// construct it does not know is refused with its name.
import { createRequire } from "node:module";
import type NodeSqlParserModule from "node-sql-parser";
import type { Document } from "mongodb";
import { SqlTranslationError, unsupported, type SqlOperation, type Translation } from "./translation.js";

// The grammar loads on first use (it takes most of a second), not with every backend start.
const load = createRequire(import.meta.url);
let parser: InstanceType<typeof NodeSqlParserModule.Parser> | null = null;
const sqlParser = () => (parser ??= new (load("node-sql-parser") as typeof NodeSqlParserModule).Parser());

type Node = Record<string, any>;

const upper = (value: unknown) => String(value ?? "").toUpperCase();

// node-sql-parser writes a name as a text, or as {expr: {value}} / {value} by its quoting.
function nameOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value && typeof value === "object") {
    const node = value as Node;
    if (node.expr) return nameOf(node.expr);
    if (Array.isArray(node.name)) return node.name.map(nameOf).join(".");
    if (node.name !== undefined) return nameOf(node.name);
    if (node.value !== undefined) return String(node.value);
  }
  throw unsupported("a name of this form");
}

// A field name that starts with "$" would be read as an operator, and one with a NUL byte is refused by
// the server; neither can come from a column.
function checkedField(path: string): string {
  for (const part of path.split(".")) {
    if (part === "" || part.startsWith("$") || part.includes("\u0000")) throw new SqlTranslationError(`Invalid field name: ${path}`);
  }
  return path;
}

const STRING_TYPES = new Set(["single_quote_string", "double_quote_string", "string", "natural_string", "backticks_quote_string"]);

const ESCAPES: Readonly<Record<string, string>> = { "0": "\u0000", b: "\b", n: "\n", r: "\r", t: "\t", Z: "\u001a", "%": "\\%", _: "\\_" };

// The parser keeps a literal's text as written: doubled quotes and MySQL's backslash escapes are read
// here (\% and \_ stay as they are, for LIKE).
export function unquote(raw: string, quote: string): string {
  let out = "";
  for (let i = 0; i < raw.length; i += 1) {
    const ch = raw[i]!;
    if (ch === quote && raw[i + 1] === quote) {
      out += quote;
      i += 1;
    } else if (ch === "\\" && i + 1 < raw.length) {
      const next = raw[i + 1]!;
      out += ESCAPES[next] ?? next;
      i += 1;
    } else out += ch;
  }
  return out;
}

function literalOf(node: Node): { ok: true; value: unknown } | { ok: false } {
  if (!node || typeof node !== "object") return { ok: false };
  if (node.type === "number") return { ok: true, value: Number(node.value) };
  if (node.type === "single_quote_string") return { ok: true, value: unquote(String(node.value), "'") };
  if (node.type === "double_quote_string") return { ok: true, value: unquote(String(node.value), '"') };
  if (STRING_TYPES.has(node.type) && node.type !== "backticks_quote_string") return { ok: true, value: String(node.value) };
  if (node.type === "bool" || node.type === "boolean") return { ok: true, value: Boolean(node.value) };
  if (node.type === "null") return { ok: true, value: null };
  if (node.type === "unary_expr" && node.operator === "-") {
    const inner = literalOf(node.expr);
    if (inner.ok && typeof inner.value === "number") return { ok: true, value: -inner.value };
  }
  return { ok: false };
}

/** Which collection each table name or alias of the statement stands for, and where its fields live. */
class Tables {
  private readonly prefixes = new Map<string, string>();

  constructor(readonly base: { table: string; alias: string | null }) {
    this.prefixes.set(base.table, "");
    if (base.alias) this.prefixes.set(base.alias, "");
  }

  join(alias: string): void {
    if (this.prefixes.has(alias)) throw new SqlTranslationError(`Table alias used twice: ${alias}`);
    this.prefixes.set(alias, `${alias}.`);
  }

  isJoined(name: string | null): boolean {
    return name !== null && (this.prefixes.get(name) ?? "") !== "";
  }

  path(ref: Node): string {
    const column = nameOf(ref.column);
    if (column === "*") throw unsupported(`${ref.table ? `${ref.table}.` : ""}* inside an expression`);
    const table = ref.table ? nameOf(ref.table) : null;
    if (table === null) return checkedField(column);
    const prefix = this.prefixes.get(table);
    if (prefix === undefined) throw new SqlTranslationError(`Unknown table or alias: ${table}`);
    return checkedField(prefix + column);
  }
}

const COMPARISON: Readonly<Record<string, string>> = { "=": "$eq", "!=": "$ne", "<>": "$ne", "<": "$lt", "<=": "$lte", ">": "$gt", ">=": "$gte" };
const FLIPPED: Readonly<Record<string, string>> = { "=": "=", "!=": "!=", "<>": "<>", "<": ">", "<=": ">=", ">": "<", ">=": "<=" };
const ARITHMETIC: Readonly<Record<string, string>> = { "+": "$add", "-": "$subtract", "*": "$multiply", "/": "$divide", "%": "$mod" };

export const DATE_FUNCTIONS: Readonly<Record<string, (date: unknown) => Document>> = {
  DATE: (date) => ({ $dateToString: { format: "%Y-%m-%d", date } }),
  YEAR: (date) => ({ $year: date }),
  MONTH: (date) => ({ $month: date }),
  DAY: (date) => ({ $dayOfMonth: date }),
  DAYOFMONTH: (date) => ({ $dayOfMonth: date }),
  DAYOFWEEK: (date) => ({ $dayOfWeek: date }),
  DAYOFYEAR: (date) => ({ $dayOfYear: date }),
  WEEK: (date) => ({ $week: date }),
  HOUR: (date) => ({ $hour: date }),
  MINUTE: (date) => ({ $minute: date }),
  SECOND: (date) => ({ $second: date }),
};

export const STRING_FUNCTIONS: Readonly<Record<string, (args: unknown[]) => Document>> = {
  UPPER: ([text]) => ({ $toUpper: text }),
  LOWER: ([text]) => ({ $toLower: text }),
  LENGTH: ([text]) => ({ $strLenCP: text }),
  CONCAT: (parts) => ({ $concat: parts }),
};

const argsOf = (node: Node): Node[] => {
  const args = node.args;
  if (!args) return [];
  if (Array.isArray(args.value)) return args.value;
  if (args.type === "expr_list") return args.value ?? [];
  return [args];
};

const functionName = (node: Node) => upper(nameOf(node.name));

// LIKE becomes an anchored pattern: % is any run, _ one character, everything else stands for itself.
export function likePattern(pattern: string): string {
  let out = "^";
  const literal = (ch: string) => ch.replace(/[\\^$.*+?()[\]{}|/-]/g, "\\$&");
  for (let i = 0; i < pattern.length; i += 1) {
    const ch = pattern[i]!;
    if (ch === "\\" && i + 1 < pattern.length) out += literal(pattern[++i]!);
    else if (ch === "%") out += "[\\s\\S]*";
    else if (ch === "_") out += "[\\s\\S]";
    else out += literal(ch);
  }
  return `${out}$`;
}

export interface ExpressionContext {
  tables: Tables;
  /** How an aggregate call is written where one is allowed (HAVING, after a $group). */
  aggregate?: (node: Node) => unknown;
}

/** An aggregation expression. */
function expression(node: Node, context: ExpressionContext): unknown {
  const inner = negated(node);
  if (inner) return { $not: [expression(inner, context)] };
  const literal = literalOf(node);
  if (literal.ok) return typeof literal.value === "string" && literal.value.startsWith("$") ? { $literal: literal.value } : literal.value;
  switch (node.type) {
    case "column_ref":
      return `$${context.tables.path(node)}`;
    case "binary_expr": {
      const op = upper(node.operator);
      const left = expression(node.left, context);
      if (op in ARITHMETIC || node.operator in ARITHMETIC) return { [ARITHMETIC[node.operator]!]: [left, expression(node.right, context)] };
      if (node.operator in COMPARISON) return { [COMPARISON[node.operator]!]: [left, expression(node.right, context)] };
      if (op === "AND" || op === "OR") return { [op === "AND" ? "$and" : "$or"]: [left, expression(node.right, context)] };
      throw unsupported(`the operator ${op} inside an expression`);
    }
    case "unary_expr":
      throw unsupported(`the operator ${String(node.operator)}`);
    case "function": {
      const name = functionName(node);
      const args = argsOf(node).map((arg) => expression(arg, context));
      const date = DATE_FUNCTIONS[name];
      if (date) {
        if (args.length !== 1) throw new SqlTranslationError(`${name}() takes one argument`);
        return date(args[0]);
      }
      const text = STRING_FUNCTIONS[name];
      if (text) return text(args);
      throw unsupported(`the function ${name}()`);
    }
    case "aggr_func":
      if (context.aggregate) return context.aggregate(node);
      throw unsupported(`the aggregate ${upper(node.name)}() here`);
    case "case":
      throw unsupported("CASE");
    default:
      if (node.ast || node.type === "select") throw unsupported("subqueries");
      throw unsupported(`an expression of type ${String(node.type)}`);
  }
}

const isColumn = (node: Node) => node?.type === "column_ref";
const listValues = (node: Node): Node[] => (node?.type === "expr_list" && Array.isArray(node.value) ? node.value : []);

function literalValues(nodes: Node[]): unknown[] | null {
  const values: unknown[] = [];
  for (const node of nodes) {
    const literal = literalOf(node);
    if (!literal.ok) return null;
    values.push(literal.value);
  }
  return values;
}

/** A query-language filter; what it cannot say directly goes through $expr. */
// The parser reads NOT (...) as a call of a function named NOT.
const negated = (node: Node): Node | null => {
  if (node.type === "unary_expr" && upper(node.operator) === "NOT") return node.expr;
  if (node.type === "function" && functionName(node) === "NOT" && argsOf(node).length === 1) return argsOf(node)[0]!;
  return null;
};

function filter(node: Node, context: ExpressionContext): Document {
  const inner = negated(node);
  if (inner) return { $nor: [filter(inner, context)] };
  if (node.type === "column_ref") return { [context.tables.path(node)]: true };
  if (node.type !== "binary_expr") return { $expr: expression(node, context) };
  const op = upper(node.operator);
  if (op === "AND" || op === "OR") {
    const key = op === "AND" ? "$and" : "$or";
    const parts = [node.left, node.right].map((side) => filter(side, context)).flatMap((part) => (Object.keys(part).length === 1 && key in part ? part[key] : [part]));
    return { [key]: parts };
  }
  if (node.operator in COMPARISON) {
    const right = literalOf(node.right);
    const left = literalOf(node.left);
    if (isColumn(node.left) && right.ok) {
      const path = context.tables.path(node.left);
      return node.operator === "=" ? { [path]: right.value } : { [path]: { [COMPARISON[node.operator]!]: right.value } };
    }
    if (isColumn(node.right) && left.ok) return filter({ ...node, operator: FLIPPED[node.operator], left: node.right, right: node.left }, context);
    return { $expr: expression(node, context) };
  }
  if (op === "IN" || op === "NOT IN") {
    const values = literalValues(listValues(node.right));
    if (!isColumn(node.left) || values === null) throw unsupported(`${op} with anything but a column and a list of values`);
    return { [context.tables.path(node.left)]: { [op === "IN" ? "$in" : "$nin"]: values } };
  }
  if (op === "BETWEEN" || op === "NOT BETWEEN") {
    const bounds = literalValues(listValues(node.right));
    if (!isColumn(node.left) || bounds === null || bounds.length !== 2) throw unsupported(`${op} with anything but a column and two values`);
    const range = { [context.tables.path(node.left)]: { $gte: bounds[0], $lte: bounds[1] } };
    return op === "BETWEEN" ? range : { $nor: [range] };
  }
  if (op === "IS" || op === "IS NOT") {
    const value = literalOf(node.right);
    if (!isColumn(node.left) || !value.ok) throw unsupported(`${op} with anything but a column and NULL, TRUE or FALSE`);
    const path = context.tables.path(node.left);
    return op === "IS" ? { [path]: value.value } : { [path]: { $ne: value.value } };
  }
  if (op === "LIKE" || op === "NOT LIKE" || op === "ILIKE" || op === "NOT ILIKE") {
    const pattern = literalOf(node.right);
    if (!isColumn(node.left) || !pattern.ok || typeof pattern.value !== "string") throw unsupported(`${op} with anything but a column and a quoted pattern`);
    if (node.right.escape) throw unsupported("LIKE ... ESCAPE");
    const match = { [context.tables.path(node.left)]: { $regex: likePattern(pattern.value), ...(op.includes("ILIKE") ? { $options: "i" } : {}) } };
    return op.startsWith("NOT") ? { $nor: [match] } : match;
  }
  throw unsupported(`the operator ${op}`);
}

// --- SELECT

interface SelectColumn {
  node: Node;
  name: string;
}

const AGGREGATES = new Set(["COUNT", "SUM", "AVG", "MIN", "MAX"]);

function containsAggregate(node: unknown): boolean {
  if (!node || typeof node !== "object") return false;
  if ((node as Node).type === "aggr_func") return true;
  return Object.values(node as Node).some(containsAggregate);
}

const isCountStar = (node: Node) =>
  node?.type === "aggr_func" && upper(node.name) === "COUNT" && !node.args?.distinct && (node.args?.expr?.type === "star" || node.args?.expr?.value === "*");

function defaultName(node: Node, tables: Tables): string {
  if (node.type === "column_ref") return nameOf(node.column);
  if (node.type === "aggr_func") {
    const fn = upper(node.name).toLowerCase();
    if (isCountStar(node)) return "count";
    const arg = node.args?.expr;
    return arg?.type === "column_ref" ? `${fn}_${tables.path(arg).replace(/\./g, "_")}` : fn;
  }
  if (node.type === "function") {
    const args = argsOf(node);
    const fn = functionName(node).toLowerCase();
    return args[0]?.type === "column_ref" ? `${fn}_${tables.path(args[0]).replace(/\./g, "_")}` : fn;
  }
  return "expr";
}

function limitOf(ast: Node): { skip: number; limit: number } {
  const values: Node[] = ast.limit?.value ?? [];
  if (values.length === 0) return { skip: 0, limit: 0 };
  const numbers = values.map((value) => {
    const literal = literalOf(value);
    if (!literal.ok || typeof literal.value !== "number" || !Number.isInteger(literal.value) || literal.value < 0) throw unsupported("a LIMIT or OFFSET that is not a whole number");
    return literal.value;
  });
  const separator = upper(ast.limit.seperator ?? ast.limit.separator);
  if (numbers.length === 1) return { skip: 0, limit: numbers[0]! };
  if (separator === ",") return { skip: numbers[0]!, limit: numbers[1]! };
  return { skip: numbers[1]!, limit: numbers[0]! };
}

const JOINS: Readonly<Record<string, boolean>> = { JOIN: false, "INNER JOIN": false, "LEFT JOIN": true, "LEFT OUTER JOIN": true };

function lookupStages(from: Node[], tables: Tables): Document[] {
  const stages: Document[] = [];
  for (const entry of from.slice(1)) {
    const kind = upper(entry.join);
    if (!entry.join) throw unsupported("tables separated by commas (use JOIN ... ON)");
    if (!(kind in JOINS)) throw unsupported(kind);
    if (entry.expr) throw unsupported("a subquery in JOIN");
    if (entry.using) throw unsupported("JOIN ... USING");
    const table = nameOf(entry.table);
    const alias = entry.as ? nameOf(entry.as) : table;
    tables.join(alias);
    const on = entry.on as Node | undefined;
    if (!on || on.type !== "binary_expr" || on.operator !== "=" || !isColumn(on.left) || !isColumn(on.right)) {
      throw unsupported("a JOIN condition other than one equality of two columns");
    }
    const sideOf = (ref: Node) => (ref.table ? nameOf(ref.table) : null);
    const [joined, other] = sideOf(on.left) === alias ? [on.left, on.right] : sideOf(on.right) === alias ? [on.right, on.left] : [null, null];
    if (!joined || !other || sideOf(other) === alias) throw unsupported(`a JOIN condition that does not compare ${alias} with an earlier table`);
    stages.push(
      { $lookup: { from: checkedCollection(table), localField: tables.path(other), foreignField: checkedField(nameOf(joined.column)), as: alias } },
      { $unwind: { path: `$${alias}`, preserveNullAndEmptyArrays: JOINS[kind] } },
    );
  }
  return stages;
}

function checkedCollection(name: string): string {
  if (name === "" || name.includes("\u0000") || name.startsWith("$")) throw new SqlTranslationError(`Invalid collection name: ${name}`);
  return name;
}

function selectColumns(ast: Node, tables: Tables): SelectColumn[] | "*" {
  const columns = ast.columns;
  if (columns === "*" || (Array.isArray(columns) && columns.length === 1 && columns[0].expr?.type === "column_ref" && nameOf(columns[0].expr.column) === "*" && !columns[0].expr.table)) return "*";
  const list: SelectColumn[] = [];
  const taken = new Set<string>();
  for (const column of columns as Node[]) {
    const node = column.expr as Node;
    if (node.type === "column_ref" && nameOf(node.column) === "*") throw unsupported(`${node.table ? `${nameOf(node.table)}.` : ""}* beside other columns`);
    let name = column.as ? nameOf(column.as) : defaultName(node, tables);
    if (!column.as && taken.has(name) && node.type === "column_ref" && node.table) name = `${nameOf(node.table)}_${name}`;
    checkedField(name);
    if (name.includes(".")) throw new SqlTranslationError(`Invalid column name: ${name}`);
    if (taken.has(name)) throw new SqlTranslationError(`Column selected twice: ${name}`);
    taken.add(name);
    list.push({ node, name });
  }
  return list;
}

const key = (value: unknown) => JSON.stringify(value);

function translateSelect(ast: Node): { collection: string; query: SqlOperation } {
  if (ast._next || ast.set_op) throw unsupported(upper(ast.set_op ?? "UNION"));
  if (ast.with) throw unsupported("WITH");
  if (ast.window) throw unsupported("WINDOW");
  const from: Node[] = ast.from ?? [];
  if (from.length === 0) throw unsupported("SELECT without FROM");
  if (from[0]!.expr) throw unsupported("a subquery in FROM");
  const collection = checkedCollection(nameOf(from[0]!.table));
  const tables = new Tables({ table: collection, alias: from[0]!.as ? nameOf(from[0]!.as) : null });
  const lookups = lookupStages(from, tables);
  const context: ExpressionContext = { tables };
  const columns = selectColumns(ast, tables);
  const where = ast.where ? filter(ast.where, context) : {};
  const groupNodes: Node[] = ast.groupby ? (Array.isArray(ast.groupby) ? ast.groupby : (ast.groupby.columns ?? [])) : [];
  const distinct = upper(ast.distinct?.type ?? ast.distinct) === "DISTINCT";
  const grouped = groupNodes.length > 0 || (columns !== "*" && columns.some((c) => containsAggregate(c.node))) || Boolean(ast.having);
  const { skip, limit } = limitOf(ast);
  const order: Node[] = ast.orderby ?? [];

  // COUNT(*) alone counts the matching documents; anything more makes it a pipeline.
  if (lookups.length === 0 && !distinct && groupNodes.length === 0 && !ast.having && columns !== "*" && columns.length === 1 && isCountStar(columns[0]!.node) && order.length === 0 && skip === 0 && limit === 0) {
    return { collection, query: { operation: "COUNT_DOCUMENTS", collection, filter: where } };
  }

  const plainColumns = columns === "*" || columns.every((c) => c.node.type === "column_ref" && c.name === nameOf(c.node.column));
  const plainOrder = order.every((item) => isColumn(item.expr));
  if (!grouped && !distinct && lookups.length === 0 && plainColumns && plainOrder) {
    const projection: Document = {};
    if (columns !== "*") {
      for (const column of columns) projection[tables.path(column.node)] = 1;
      if (!("_id" in projection)) projection._id = 0;
    }
    const sort: Document = {};
    for (const item of order) sort[tables.path(item.expr)] = upper(item.type) === "DESC" ? -1 : 1;
    return { collection, query: { operation: "FIND", collection, filter: where, projection, sort, skip, limit } };
  }

  const pipeline: Document[] = [...lookups];
  if (Object.keys(where).length > 0) pipeline.push({ $match: where });
  // Output name of each selected expression, so ORDER BY and HAVING can name it either way.
  const outputs = new Map<string, string>();

  if (grouped) {
    if (columns === "*") throw unsupported("SELECT * with GROUP BY or an aggregate");
    const groupKeys = groupNodes.map((node) => {
      const expr = expression(node, context);
      const selected = columns.find((c) => key(expression(c.node, { tables, aggregate: () => null })) === key(expr) && !containsAggregate(c.node));
      const name = selected?.name ?? (node.type === "column_ref" ? tables.path(node).replace(/\./g, "_") : defaultName(node, tables));
      return { expr, name };
    });
    const id = groupKeys.length === 0 ? null : groupKeys.length === 1 ? groupKeys[0]!.expr : Object.fromEntries(groupKeys.map((k) => [k.name, k.expr]));
    const group: Document = { _id: id };
    const project: Document = { _id: 0 };
    const accumulators = new Map<string, string>();
    const accumulate = (node: Node, name: string): string => {
      const fn = upper(node.name);
      if (!AGGREGATES.has(fn)) throw unsupported(`the aggregate ${fn}()`);
      const arg = node.args?.expr as Node;
      let accumulator: Document;
      let finish: unknown = 1;
      if (isCountStar(node)) accumulator = { $sum: 1 };
      else if (fn === "COUNT" && node.args?.distinct) {
        accumulator = { $addToSet: expression(arg, context) };
        finish = { $size: `$${name}` };
      } else if (fn === "COUNT") accumulator = { $sum: { $cond: [{ $eq: [{ $ifNull: [expression(arg, context), null] }, null] }, 0, 1] } };
      else accumulator = { [`$${fn.toLowerCase()}`]: expression(arg, context) };
      const signature = key(accumulator);
      const existing = accumulators.get(signature);
      if (existing) return existing;
      group[name] = accumulator;
      project[name] = finish;
      accumulators.set(signature, name);
      return name;
    };
    for (const column of columns) {
      if (column.node.type === "aggr_func") {
        outputs.set(key(column.node), accumulate(column.node, column.name));
        outputs.set(column.name, column.name);
        continue;
      }
      if (containsAggregate(column.node)) throw unsupported("an aggregate inside an expression");
      const expr = expression(column.node, context);
      const at = groupKeys.findIndex((k) => key(k.expr) === key(expr));
      if (at < 0) throw new SqlTranslationError(`Column ${column.name} must appear in GROUP BY or inside an aggregate`);
      project[column.name] = groupKeys.length === 1 ? "$_id" : `$_id.${groupKeys[at]!.name}`;
      outputs.set(key(expr), column.name);
      outputs.set(column.name, column.name);
    }
    pipeline.push({ $group: group }, { $project: project });
    if (ast.having) {
      const byName: ExpressionContext = {
        tables: new Tables({ table: collection, alias: null }),
        aggregate: (node) => {
          const name = outputs.get(key(node));
          if (!name) throw unsupported("a HAVING aggregate that is not selected");
          return `$${name}`;
        },
      };
      pipeline.push({ $match: filter(ast.having, byName) });
    }
  } else if (distinct) {
    if (columns === "*") throw unsupported("SELECT DISTINCT *");
    const id = Object.fromEntries(columns.map((c) => [c.name, expression(c.node, context)]));
    pipeline.push({ $group: { _id: id } }, { $project: { _id: 0, ...Object.fromEntries(columns.map((c) => [c.name, `$_id.${c.name}`])) } });
    for (const c of columns) {
      outputs.set(key(expression(c.node, context)), c.name);
      outputs.set(c.name, c.name);
    }
  } else if (columns !== "*") {
    const project: Document = {};
    for (const column of columns) {
      const expr = expression(column.node, context);
      project[column.name] = expr;
      outputs.set(key(expr), column.name);
      outputs.set(column.name, column.name);
    }
    if (!("_id" in project)) project._id = 0;
    pipeline.push({ $project: project });
  }

  if (order.length > 0) {
    const sort: Document = {};
    for (const item of order) {
      const node = item.expr as Node;
      let name: string | undefined;
      if (node.type === "column_ref" && !node.table) name = outputs.get(nameOf(node.column));
      if (!name && node.type === "aggr_func") name = outputs.get(key(node));
      if (!name && node.type !== "aggr_func") {
        const expr = expression(node, context);
        name = outputs.get(key(expr));
        if (!name && columns === "*" && typeof expr === "string") name = expr.slice(1);
      }
      if (!name) throw unsupported("ORDER BY on something that is not selected");
      sort[name] = upper(item.type) === "DESC" ? -1 : 1;
    }
    pipeline.push({ $sort: sort });
  }
  if (skip > 0) pipeline.push({ $skip: skip });
  if (limit > 0) pipeline.push({ $limit: limit });
  return { collection, query: { operation: "AGGREGATE", collection, pipeline } };
}

// --- writes

function onlyTable(list: Node[] | undefined, statement: string): string {
  if (!list || list.length !== 1) throw unsupported(`${statement} on more than one table`);
  if (list[0]!.join || list[0]!.expr) throw unsupported(`${statement} with a JOIN`);
  return checkedCollection(nameOf(list[0]!.table));
}

function translateInsert(ast: Node): SqlOperation {
  const collection = onlyTable(ast.table, "INSERT");
  if (!Array.isArray(ast.columns) || ast.columns.length === 0) throw unsupported("INSERT without a column list");
  const names = (ast.columns as unknown[]).map((column) => checkedField(nameOf(column)));
  const rows: Node[] = Array.isArray(ast.values) ? ast.values : (ast.values?.values ?? []);
  if (ast.values?.type === "select" || rows.length === 0) throw unsupported("INSERT ... SELECT");
  const documents = rows.map((row) => {
    const values = literalValues(row.value ?? []);
    if (values === null) throw unsupported("a computed value in INSERT");
    if (values.length !== names.length) throw new SqlTranslationError("INSERT has a different number of columns and values");
    const document: Document = {};
    names.forEach((name, i) => setPath(document, name, values[i]));
    return document;
  });
  return { operation: "INSERT", collection, documents };
}

function setPath(document: Document, path: string, value: unknown): void {
  const parts = path.split(".");
  let at = document;
  for (const part of parts.slice(0, -1)) at = (at[part] ??= {}) as Document;
  at[parts.at(-1)!] = value;
}

function translateUpdate(ast: Node): SqlOperation {
  const collection = onlyTable(ast.table, "UPDATE");
  if (ast.from) throw unsupported("UPDATE ... FROM");
  const tables = new Tables({ table: collection, alias: ast.table[0].as ? nameOf(ast.table[0].as) : null });
  const set: Document = {};
  const inc: Document = {};
  for (const entry of ast.set as Node[]) {
    const field = checkedField(nameOf(entry.column));
    const value = entry.value as Node;
    const literal = literalOf(value);
    if (literal.ok) {
      set[field] = literal.value;
      continue;
    }
    const step = value?.type === "binary_expr" && (value.operator === "+" || value.operator === "-") ? literalOf(value.right) : { ok: false as const };
    if (step.ok && typeof step.value === "number" && isColumn(value.left) && tables.path(value.left) === field) {
      inc[field] = value.operator === "+" ? step.value : -step.value;
      continue;
    }
    throw unsupported(`SET ${field} to a computed value (only values and ${field} + n or ${field} - n)`);
  }
  const update: Document = {};
  if (Object.keys(set).length > 0) update.$set = set;
  if (Object.keys(inc).length > 0) update.$inc = inc;
  return { operation: "UPDATE", collection, filter: ast.where ? filter(ast.where, { tables }) : {}, update };
}

function translateDelete(ast: Node): SqlOperation {
  const collection = onlyTable(ast.from ?? ast.table, "DELETE");
  const tables = new Tables({ table: collection, alias: null });
  return { operation: "DELETE", collection, filter: ast.where ? filter(ast.where, { tables }) : {} };
}

// --- the statement

function describe(query: SqlOperation): string {
  const where = (f: Document) => (Object.keys(f).length > 0 ? " matching the WHERE condition" : "");
  switch (query.operation) {
    case "FIND": {
      const parts = [`Find the documents of the "${query.collection}" collection${where(query.filter)}`];
      if (Object.keys(query.projection).length > 0) parts.push("returning only the selected fields");
      if (Object.keys(query.sort).length > 0) parts.push("sorted as ORDER BY says");
      if (query.skip > 0) parts.push(`skipping the first ${query.skip}`);
      if (query.limit > 0) parts.push(`at most ${query.limit}`);
      return `${parts.join(", ")}.`;
    }
    case "AGGREGATE":
      return `Run an aggregation pipeline on the "${query.collection}" collection: ${query.pipeline.map((stage) => Object.keys(stage)[0]).join(", ")}.`;
    case "COUNT_DOCUMENTS":
      return `Count the documents of the "${query.collection}" collection${where(query.filter)}.`;
    case "INSERT":
      return `Insert ${query.documents.length} ${query.documents.length === 1 ? "document" : "documents"} into the "${query.collection}" collection.`;
    case "UPDATE":
      return `Update every document of the "${query.collection}" collection${where(query.filter)}.`;
    case "DELETE":
      return `Delete every document of the "${query.collection}" collection${where(query.filter)}.`;
  }
}

/**
 * Where the parser stopped and what it found there; its own text lists every token the grammar
 * would have taken, which tells a person nothing.
 */
function syntaxErrorText(sql: string, error: unknown): string {
  const start = (error as { location?: { start?: { offset?: unknown; line?: unknown; column?: unknown } } })?.location?.start;
  if (typeof start?.offset !== "number" || typeof start.line !== "number" || typeof start.column !== "number") {
    return "SQL syntax error";
  }
  const word = /^(\w+|\S)/u.exec(sql.slice(start.offset))?.[0];
  const found = word === undefined ? "the end of the statement" : `"${word}"`;
  return `SQL syntax error at line ${start.line}, column ${start.column}: unexpected ${found}`;
}

function parse(sql: string): Node {
  let ast: unknown;
  try {
    ast = sqlParser().astify(sql, { database: "MySQL" });
  } catch (error) {
    throw new SqlTranslationError(syntaxErrorText(sql, error));
  }
  const statements = (Array.isArray(ast) ? ast : [ast]).filter(Boolean) as Node[];
  if (statements.length === 0) throw new SqlTranslationError("No SQL statement to translate");
  if (statements.length > 1) throw unsupported("more than one statement at a time");
  return statements[0]!;
}

export function translateSql(sql: string, database: string): Translation {
  const ast = parse(sql);
  let query: SqlOperation;
  switch (upper(ast.type)) {
    case "SELECT":
      query = translateSelect(ast).query;
      break;
    case "INSERT":
      query = translateInsert(ast);
      break;
    case "UPDATE":
      query = translateUpdate(ast);
      break;
    case "DELETE":
      query = translateDelete(ast);
      break;
    default:
      throw unsupported(`${upper(ast.type)} statements`);
  }
  return { database, query, description: describe(query) };
}
