// $setWindowFields for the common shapes, each partition sorted once and each window worked out in one pass:
// mingo's own stage recomputes every window from its documents, which over thousands of documents in a
// partition takes minutes. Shapes this does not take (range windows, units, the other window operators) go to
// mingo's stage.
import { Decimal128, type Document } from "bson";
import { evalExpr } from "mingo/core";
import { canonicalKey, compareValues, isNumeric, isPlainObject, toNumber } from "../bson/values.js";
import { add, type Num } from "../bson/numeric.js";
import { activeBudget } from "./budget.js";
import { setPathValue } from "./geo.js";
import { pathValues } from "./paths.js";

interface Reducer {
  add(v: unknown): void;
  value(): unknown;
}

function extreme(sign: 1 | -1): Reducer {
  let best: unknown = null;
  return {
    add: (v) => { if (v !== null && v !== undefined && (best === null || sign * compareValues(v, best) > 0)) best = v; },
    value: () => best,
  };
}

// The accumulators a window can run, each fed its window's values in order.
const REDUCERS: Record<string, () => Reducer> = {
  $sum: () => {
    let total: Num = 0;
    return { add: (v) => { if (isNumeric(v)) total = add(total, v); }, value: () => total };
  },
  $avg: () => {
    let total: Num = 0;
    let n = 0;
    return {
      add: (v) => { if (isNumeric(v)) { total = add(total, v); n++; } },
      value: () => {
        if (n === 0) return null;
        const mean = toNumber(total) / n;
        return total instanceof Decimal128 ? Decimal128.fromString(String(mean)) : mean;
      },
    };
  },
  $min: () => extreme(-1),
  $max: () => extreme(1),
  $count: () => {
    let n = 0;
    return { add: () => { n++; }, value: () => n };
  },
  $push: () => {
    const all: unknown[] = [];
    return { add: (v) => { if (v !== undefined) all.push(v); }, value: () => [...all] };
  },
  $first: () => {
    let first: unknown;
    let seen = false;
    return { add: (v) => { if (!seen) { first = v; seen = true; } }, value: () => (first === undefined ? null : first) };
  },
  $last: () => {
    let last: unknown = null;
    return { add: (v) => { last = v === undefined ? null : v; }, value: () => last };
  },
};

const RANKS = new Set(["$documentNumber", "$rank", "$denseRank", "$shift"]);

type Bound = "unbounded" | "current" | number;

interface Output {
  field: string;
  op: string;
  args: unknown;
  // Offsets from the current document; undefined ends are unbounded.
  from?: number;
  to?: number;
}

const boundOf = (b: unknown): Bound | null =>
  b === "unbounded" || b === "current" ? b : typeof b === "number" && Number.isInteger(b) ? b : null;

// The outputs when every one is of a shape run here, else undefined.
function outputsOf(spec: Document): Output[] | undefined {
  if (!isPlainObject(spec.output) || Object.keys(spec.output).length === 0) return undefined;
  const sorted = isPlainObject(spec.sortBy) && Object.keys(spec.sortBy).length > 0;
  if (spec.sortBy !== undefined && !sorted) return undefined;
  const outputs: Output[] = [];
  for (const [field, out] of Object.entries(spec.output)) {
    if (!isPlainObject(out)) return undefined;
    const keys = Object.keys(out);
    const op = keys.find((k) => k.startsWith("$"));
    if (!op || keys.length > 2 || (keys.length === 2 && !keys.includes("window"))) return undefined;
    if (RANKS.has(op)) {
      if (!sorted || out.window !== undefined) return undefined;
      if ((op === "$rank" || op === "$denseRank") && Object.keys(spec.sortBy).length !== 1) return undefined;
      if (op === "$shift" && !(isPlainObject(out[op]) && Number.isInteger(out[op].by))) return undefined;
      outputs.push({ field, op, args: out[op] });
      continue;
    }
    if (!(op in REDUCERS)) return undefined;
    if (out.window === undefined) {
      if ((op === "$first" || op === "$last") && !sorted) return undefined;
      outputs.push({ field, op, args: out[op] });
      continue;
    }
    const window = out.window;
    if (!isPlainObject(window) || Object.keys(window).length !== 1 || !Array.isArray(window.documents) || window.documents.length !== 2) return undefined;
    const [lo, hi] = window.documents.map(boundOf);
    if (lo === null || hi === null) return undefined;
    if (!sorted && !(lo === "unbounded" && hi === "unbounded")) return undefined;
    const from = lo === "unbounded" ? undefined : lo === "current" ? 0 : lo;
    const to = hi === "unbounded" ? undefined : hi === "current" ? 0 : hi;
    if (from !== undefined && to !== undefined && from > to) return undefined;
    outputs.push({ field, op, args: out[op], from, to });
  }
  return outputs;
}

// Each document's value of the output over its partition, the partition in its sorted order.
function windowValues(out: Output, docs: Document[], values: unknown[], sortKeys: unknown[]): unknown[] {
  const n = docs.length;
  const results = new Array<unknown>(n);
  const budget = activeBudget();
  if (out.op === "$documentNumber") return docs.map((_, i) => i + 1);
  if (out.op === "$rank" || out.op === "$denseRank") {
    let rank = 0;
    let dense = 0;
    for (let i = 0; i < n; i++) {
      if (i === 0 || compareValues(sortKeys[i], sortKeys[i - 1]) !== 0) {
        rank = i + 1;
        dense++;
      }
      results[i] = out.op === "$rank" ? rank : dense;
    }
    return results;
  }
  if (out.op === "$shift") {
    const { by } = out.args as { by: number };
    const fallback = (out.args as Document).default;
    return docs.map((_, i) => {
      const at = i + by;
      const v = at >= 0 && at < n ? values[at] : fallback;
      return v === undefined ? null : v;
    });
  }
  const make = REDUCERS[out.op];
  const { from, to } = out;
  if (from === undefined && to === undefined) {
    const r = make();
    for (const v of values) r.add(v);
    const total = r.value();
    // An array result is each document's own copy.
    return docs.map(() => (Array.isArray(total) ? [...total] : total));
  }
  if (from === undefined) {
    // From the partition's start: the window only grows.
    const r = make();
    let taken = 0;
    for (let i = 0; i < n; i++) {
      budget?.check();
      const end = Math.min(n - 1, i + to!);
      while (taken <= end) r.add(values[taken++]);
      results[i] = end < 0 ? make().value() : r.value();
    }
    return results;
  }
  if (to === undefined) {
    // To the partition's end: the window only grows going backwards.
    const r = make();
    let taken = n - 1;
    const reversed = out.op === "$first" || out.op === "$last" || out.op === "$push";
    for (let i = n - 1; i >= 0; i--) {
      budget?.check();
      const start = Math.max(0, i + from);
      if (reversed) {
        const slice = make();
        for (let j = start; j < n; j++) slice.add(values[j]);
        results[i] = slice.value();
        continue;
      }
      while (taken >= start) r.add(values[taken--]);
      results[i] = start > n - 1 ? make().value() : r.value();
    }
    return results;
  }
  for (let i = 0; i < n; i++) {
    budget?.check();
    const r = make();
    for (let j = Math.max(0, i + from); j <= Math.min(n - 1, i + to); j++) r.add(values[j]);
    results[i] = r.value();
  }
  return results;
}

// The stage's documents, partitions in their key's order and each sorted by sortBy; undefined when the
// stage's shape is one for mingo.
export function setWindowFields(items: Document[], spec: unknown, options: never, sort: (docs: Document[], by: Document) => Document[]): Document[] | undefined {
  if (!isPlainObject(spec)) return undefined;
  const outputs = outputsOf(spec);
  if (!outputs) return undefined;
  const partitions = new Map<string, { key: unknown; docs: Document[] }>();
  const keys: { key: unknown; docs: Document[] }[] = [];
  for (const doc of items) {
    activeBudget()?.check();
    // A missing partition key is null's partition.
    const key = (spec.partitionBy === undefined ? null : evalExpr(doc, spec.partitionBy, options)) ?? null;
    const id = canonicalKey(key);
    let part = partitions.get(id);
    if (!part) {
      part = { key, docs: [] };
      partitions.set(id, part);
      keys.push(part);
    }
    part.docs.push(doc);
  }
  keys.sort((a, b) => compareValues(a.key, b.key));
  const sortBy = spec.sortBy as Document | undefined;
  const firstSort = sortBy ? Object.keys(sortBy)[0].split(".") : undefined;
  const out: Document[] = [];
  for (const part of keys) {
    const docs = sortBy ? sort(part.docs, sortBy) : part.docs;
    const sortKeys = firstSort ? docs.map((d) => pathValues(d, firstSort)[0] ?? null) : [];
    const columns = outputs.map((o) => {
      const values = RANKS.has(o.op) && o.op !== "$shift" ? [] : docs.map((d) => evalExpr(d, o.op === "$shift" ? (o.args as Document).output : o.args, options));
      return windowValues(o, docs, values, sortKeys);
    });
    docs.forEach((doc, i) => {
      let next = doc;
      outputs.forEach((o, j) => { next = setPathValue(next, o.field, columns[j][i]); });
      out.push(next);
    });
  }
  return out;
}
