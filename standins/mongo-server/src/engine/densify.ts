// $densify over decimals: mingo's stage takes plain numbers and dates only, so a decimal field (money, as the
// sample's order totals) and a decimal step run through it as doubles, and the documents it adds get their value
// back as a decimal, rounded to the places the field and step use.
import { Decimal128, type Document } from "bson";
import { isPlainObject } from "../bson/values.js";
import { pathValues } from "./paths.js";
import { setPathValue } from "./geo.js";

const places = (d: Decimal128) => {
  const text = d.toString();
  const exp = /[eE]([+-]?\d+)$/.exec(text);
  const fraction = /\.(\d+)/.exec(text.replace(/[eE].*$/, ""))?.[1].length ?? 0;
  return Math.max(0, fraction - (exp ? Number(exp[1]) : 0));
};

type Run = (items: Document[], spec: Document) => Document[];

export function densify(items: Document[], spec: unknown, run: Run): Document[] {
  if (!isPlainObject(spec) || typeof spec.field !== "string" || !isPlainObject(spec.range)) return run(items, spec as Document);
  const path = spec.field.split(".");
  const range = spec.range;
  const bounds = Array.isArray(range.bounds) ? range.bounds : [];
  const decimals = [range.step, ...bounds].filter((v) => v instanceof Decimal128) as Decimal128[];
  const originals = new Map<Document, Document>();
  const copies = items.map((doc) => {
    const v = pathValues(doc, path)[0];
    if (!(v instanceof Decimal128)) return doc;
    decimals.push(v);
    const copy = setPathValue(doc, spec.field as string, Number(v.toString()));
    originals.set(copy, doc);
    return copy;
  });
  if (decimals.length === 0) return run(items, spec);
  const scale = Math.max(...decimals.map(places));
  const asNumber = (v: unknown) => (v instanceof Decimal128 ? Number(v.toString()) : v);
  const numeric = { ...spec, range: { ...range, step: asNumber(range.step), ...(Array.isArray(range.bounds) ? { bounds: range.bounds.map(asNumber) } : {}) } };
  return run(copies, numeric).map((doc) => {
    const original = originals.get(doc);
    if (original) return original;
    const v = pathValues(doc, path)[0];
    return typeof v === "number" ? setPathValue(doc, spec.field as string, Decimal128.fromString(v.toFixed(scale))) : doc;
  });
}
