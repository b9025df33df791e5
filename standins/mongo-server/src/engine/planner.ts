// Which index serves a filter: equality or a range on the first field of an ascending or descending index,
// the filter as the server normalises it, and the bounds explain shows.
import { Decimal128, Double, Long, ObjectId, type Document } from "bson";
import { compareValues, isNumeric, isPlainObject, typeRank } from "../bson/values.js";
import { formatValue } from "./format_value.js";
import type { Index } from "./indexes.js";

interface Predicate {
  path: string;
  op: string;
  value: unknown;
}

// The filter's top-level conjunction as single predicates; implicit equality becomes $eq.
function conjuncts(filter: Document): Predicate[] | undefined {
  const out: Predicate[] = [];
  for (const [k, v] of Object.entries(filter)) {
    if (k === "$and" && Array.isArray(v)) {
      for (const sub of v) {
        const inner = isPlainObject(sub) ? conjuncts(sub) : undefined;
        if (!inner) return undefined;
        out.push(...inner);
      }
    } else if (k.startsWith("$")) {
      out.push({ path: "", op: k, value: v });
    } else if (isPlainObject(v) && Object.keys(v).length > 0 && Object.keys(v).every((x) => x.startsWith("$"))) {
      for (const [op, x] of Object.entries(v)) out.push({ path: k, op, value: x });
    } else {
      out.push({ path: k, op: "$eq", value: v });
    }
  }
  return out;
}

const asExpression = (p: Predicate): Document => (p.path ? { [p.path]: { [p.op]: p.value } } : { [p.op]: p.value });

// The server's parsed query: predicates sorted by path, one of them alone, several under $and.
export function parsedQuery(filter: Document): Document {
  const preds = conjuncts(filter);
  if (!preds) return filter;
  const sorted = [...preds].sort((a, b) => (a.path === b.path ? (a.op < b.op ? -1 : a.op > b.op ? 1 : 0) : a.path < b.path ? -1 : 1));
  if (sorted.length === 0) return {};
  if (sorted.length === 1) return asExpression(sorted[0]);
  return { $and: sorted.map(asExpression) };
}

const RANGE_OPS = new Set(["$gt", "$gte", "$lt", "$lte"]);

// Values an index can be looked up by: numbers, strings, ObjectIds, dates and booleans; ranges on numbers and strings.
const pointable = (v: unknown) => isNumeric(v) || typeof v === "string" || v instanceof ObjectId || v instanceof Date || typeof v === "boolean";
const rangeable = (v: unknown) => isNumeric(v) || typeof v === "string";

export interface Plan {
  index: Index;
  // The values of the first field that the scan visits.
  accepts: (value: unknown) => boolean;
  // When the lookup is by points, the points themselves.
  points?: unknown[];
  bounds: Document;
  used: Predicate[];
  residual: Document | undefined;
}

function shown(v: unknown): string {
  if (typeof v === "number" || v instanceof Double) return formatNumber(Number(v.valueOf()));
  if (v instanceof Long || v instanceof Decimal128) return v.toString();
  return formatValue(v);
}

function formatNumber(n: number): string {
  if (n === Infinity) return "inf.0";
  if (n === -Infinity) return "-inf.0";
  return String(n);
}

// An interval of one type's values; an end left open runs to that type's end.
interface Interval {
  low?: unknown;
  lowIncluded: boolean;
  high?: unknown;
  highIncluded: boolean;
}

// How explain writes an open end: numbers reach the infinities; strings start at "" and end before {} (the next type).
function endText(v: unknown, sample: unknown, low: boolean): { text: string; included: boolean } | undefined {
  if (v !== undefined) return undefined;
  if (isNumeric(sample)) return { text: low ? "-inf.0" : "inf.0", included: true };
  return low ? { text: '""', included: true } : { text: "{}", included: false };
}

function intervalText(i: Interval, sample: unknown, descending: boolean): string {
  const lowOpen = endText(i.low, sample, true);
  const highOpen = endText(i.high, sample, false);
  const low = { text: lowOpen?.text ?? shown(i.low), included: lowOpen?.included ?? i.lowIncluded };
  const high = { text: highOpen?.text ?? shown(i.high), included: highOpen?.included ?? i.highIncluded };
  const [a, b] = descending ? [high, low] : [low, high];
  return `${a.included ? "[" : "("}${a.text}, ${b.text}${b.included ? "]" : ")"}`;
}

function within(v: unknown, i: Interval): boolean {
  if (i.low !== undefined && (i.lowIncluded ? compareValues(v, i.low) < 0 : compareValues(v, i.low) <= 0)) return false;
  if (i.high !== undefined && (i.highIncluded ? compareValues(v, i.high) > 0 : compareValues(v, i.high) >= 0)) return false;
  return true;
}

function planWith(index: Index, preds: Predicate[]): Plan | undefined {
  const [first, ...rest] = Object.entries(index.spec.key);
  const [field, direction] = first;
  if (direction !== 1 && direction !== -1) return undefined;
  const mine = preds.filter((p) => p.path === field);
  const descending = direction === -1;
  const eq = mine.find((p) => p.op === "$eq" && pointable(p.value));
  const inList = mine.find((p) => p.op === "$in" && Array.isArray(p.value) && p.value.length > 0 && p.value.every(pointable));
  const ranges = mine.filter((p) => RANGE_OPS.has(p.op) && rangeable(p.value));
  let intervals: Interval[];
  let used: Predicate[];
  let points: unknown[] | undefined;
  let sample: unknown;
  if (eq || inList) {
    points = eq ? [eq.value] : [...(inList!.value as unknown[])].sort(compareValues);
    intervals = points.map((v) => ({ low: v, lowIncluded: true, high: v, highIncluded: true }));
    used = [eq ?? inList!];
  } else if (ranges.length > 0 && ranges.every((r) => typeRank(r.value) === typeRank(ranges[0].value))) {
    sample = ranges[0].value;
    const interval: Interval = { lowIncluded: true, highIncluded: true };
    for (const r of ranges) {
      if (r.op === "$gt" || r.op === "$gte") {
        if (interval.low === undefined || compareValues(r.value, interval.low) >= 0) Object.assign(interval, { low: r.value, lowIncluded: r.op === "$gte" });
      } else if (interval.high === undefined || compareValues(r.value, interval.high) <= 0) {
        Object.assign(interval, { high: r.value, highIncluded: r.op === "$lte" });
      }
    }
    intervals = [interval];
    used = ranges;
  } else {
    return undefined;
  }
  const accepts = points
    ? (v: unknown) => points!.some((p) => typeRank(v) === typeRank(p) && compareValues(v, p) === 0)
    : (v: unknown) => typeRank(v) === typeRank(sample) && within(v, intervals[0]);
  const bounds: Document = { [field]: intervals.map((i) => intervalText(i, sample ?? i.low, descending)) };
  for (const [f, d] of rest) bounds[f] = [d === -1 ? "[MaxKey, MinKey]" : "[MinKey, MaxKey]"];
  const left = preds.filter((p) => !used.includes(p));
  return { index, accepts, points, bounds, used, residual: left.length ? parsedQuery({ $and: left.map(asExpression) }) : undefined };
}

// The index the server would choose: one that takes equality before one that takes a range, the first listed
// among equals. Sparse, partial and special indexes are left to the collection scan.
export function choosePlan(indexes: Index[], filter: Document | undefined): Plan | undefined {
  if (!filter || Object.keys(filter).length === 0) return undefined;
  const preds = conjuncts(filter);
  if (!preds) return undefined;
  const usable = indexes.filter((i) => !i.spec.sparse && !i.spec.partialFilterExpression && i.spec.collation === undefined);
  const plans = usable.map((i) => planWith(i, preds)).filter((p): p is Plan => p !== undefined);
  return plans.find((p) => p.points) ?? plans[0];
}
