// Geospatial queries over points on the sphere: $geoNear, $near and $nearSphere by great-circle distance, and
// $geoWithin and $geoIntersects. Stored lines and polygons take part through their vertices.
import type { Document } from "bson";
import { isNumeric, isPlainObject, toNumber } from "../bson/values.js";
import { ErrorCodes, fail, MongoError } from "../errors.js";
import { fieldMatcher, type QueryOperator } from "./comparison.js";

// The earth's radius the server measures by, in meters.
const EARTH_RADIUS_M = 6378100;

type Point = [number, number];

const num = (v: unknown): number | undefined => (isNumeric(v) ? toNumber(v) : undefined);

// A GeoJSON point, or a legacy pair as an array or a two-field document.
export function pointOf(v: unknown): Point | undefined {
  if (isPlainObject(v) && v.type === "Point" && Array.isArray(v.coordinates)) return pairOf(v.coordinates);
  if (Array.isArray(v)) return pairOf(v);
  if (isPlainObject(v) && !("type" in v)) return pairOf(Object.values(v));
  return undefined;
}

function pairOf(values: unknown[]): Point | undefined {
  if (values.length < 2) return undefined;
  const [x, y] = [num(values[0]), num(values[1])];
  return x === undefined || y === undefined ? undefined : [x, y];
}

// Every vertex of a stored geometry: a point itself, a line's points, a polygon's rings.
function verticesOf(v: unknown): Point[] {
  const p = pointOf(v);
  if (p) return [p];
  if (!isPlainObject(v) || !Array.isArray(v.coordinates)) return [];
  const flat: Point[] = [];
  const walk = (c: unknown) => {
    const pair = Array.isArray(c) ? pairOf(c) : undefined;
    if (pair && typeof (c as unknown[])[0] !== "object") flat.push(pair);
    else if (Array.isArray(c)) c.forEach(walk);
  };
  walk(v.coordinates);
  return flat;
}

const rad = (d: number) => (d * Math.PI) / 180;

export function distanceRadians(a: Point, b: Point): number {
  const dLat = rad(b[1] - a[1]);
  const dLng = rad(b[0] - a[0]);
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(rad(a[1])) * Math.cos(rad(b[1])) * Math.sin(dLng / 2) ** 2;
  return 2 * Math.asin(Math.min(1, Math.sqrt(h)));
}

export const distanceMeters = (a: Point, b: Point) => distanceRadians(a, b) * EARTH_RADIUS_M;

// Ray casting over longitude and latitude; a polygon's first ring is its shell, the others its holes.
function inRing(p: Point, ring: Point[]): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

const ringsOf = (coords: unknown): Point[][] => (Array.isArray(coords) ? coords.map((r) => (Array.isArray(r) ? r.map((c) => pairOf(c as unknown[])!).filter(Boolean) : [])) : []);

function inPolygon(p: Point, rings: Point[][]): boolean {
  return rings.length > 0 && inRing(p, rings[0]) && !rings.slice(1).some((hole) => inRing(p, hole));
}

// The region a $geoWithin or $geoIntersects names, as a test of one point.
function regionOf(spec: unknown, op: string): (p: Point) => boolean {
  if (!isPlainObject(spec)) fail("BadValue", `${op} not an object`);
  const geometry = spec.$geometry;
  if (isPlainObject(geometry)) {
    if (geometry.type === "Polygon") {
      const rings = ringsOf(geometry.coordinates);
      return (p) => inPolygon(p, rings);
    }
    if (geometry.type === "MultiPolygon" && Array.isArray(geometry.coordinates)) {
      const polygons = geometry.coordinates.map(ringsOf);
      return (p) => polygons.some((rings) => inPolygon(p, rings));
    }
    if (op === "$geoIntersects") {
      const targets = verticesOf(geometry);
      if (targets.length) return (p) => targets.some((t) => t[0] === p[0] && t[1] === p[1]);
    }
    fail("BadValue", `${op} not supported with provided geometry: ${JSON.stringify(geometry)}`);
  }
  if (op === "$geoWithin") {
    if (Array.isArray(spec.$centerSphere)) {
      const center = pairOf(spec.$centerSphere[0] as unknown[]);
      const radius = num(spec.$centerSphere[1]);
      if (center && radius !== undefined) return (p) => distanceRadians(center, p) <= radius;
    }
    if (Array.isArray(spec.$box)) {
      const [a, b] = spec.$box.map((c) => pairOf(c as unknown[]));
      if (a && b) return (p) => p[0] >= Math.min(a[0], b[0]) && p[0] <= Math.max(a[0], b[0]) && p[1] >= Math.min(a[1], b[1]) && p[1] <= Math.max(a[1], b[1]);
    }
    if (Array.isArray(spec.$polygon)) {
      const ring = spec.$polygon.map((c) => pairOf(c as unknown[])!).filter(Boolean);
      return (p) => inRing(p, ring);
    }
    if (Array.isArray(spec.$center)) {
      const center = pairOf(spec.$center[0] as unknown[]);
      const r = num(spec.$center[1]);
      if (center && r !== undefined) return (p) => Math.hypot(p[0] - center[0], p[1] - center[1]) <= r;
    }
  }
  fail("BadValue", `unknown geo specifier: ${Object.keys(spec)[0] ?? ""}`);
}

export const geoQueryOperators: Record<string, QueryOperator> = {
  $geoWithin: (selector, value) => {
    const inside = regionOf(value, "$geoWithin");
    return fieldMatcher(selector, (v) => {
      const vertices = verticesOf(v);
      return vertices.length > 0 && vertices.every(inside);
    });
  },
  $geoIntersects: (selector, value) => {
    const inside = regionOf(value, "$geoIntersects");
    return fieldMatcher(selector, (v) => verticesOf(v).some(inside));
  },
  // $near and $nearSphere are taken out of a find's filter and run by nearDocuments; anywhere else they are refused.
  $near: () => {
    throw new MongoError(ErrorCodes.BadValue, "$geoNear, $near, and $nearSphere are not allowed in this context");
  },
  $nearSphere: () => {
    throw new MongoError(ErrorCodes.BadValue, "$geoNear, $near, and $nearSphere are not allowed in this context");
  },
};

// The distance from a document's geometry to a point: to its nearest vertex.
function distanceOf(doc: Document, path: string, from: Point, spherical: boolean): number | undefined {
  let at: unknown = doc;
  for (const p of path.split(".")) at = isPlainObject(at) ? at[p] : undefined;
  const vertices = verticesOf(at);
  if (vertices.length === 0) return undefined;
  return Math.min(...vertices.map((v) => (spherical ? distanceMeters(from, v) : Math.hypot(v[0] - from[0], v[1] - from[1]))));
}

export interface GeoIndexField {
  field: string;
  kind: "2dsphere" | "2d";
}

// The geo index a query runs by: the one named by key, or the only one there is.
export function geoIndexFor(fields: GeoIndexField[], key: unknown, forStage: boolean): GeoIndexField {
  const chosen = typeof key === "string" ? fields.filter((f) => f.field === key) : fields;
  if (chosen.length === 1) return chosen[0];
  if (forStage) {
    if (chosen.length === 0) fail("IndexNotFound", "$geoNear requires a 2d or 2dsphere index, but none were found");
    fail("IndexNotFound", "There is more than one 2dsphere index; unsure which to use for $geoNear");
  }
  throw new MongoError(291, "error processing query: planner returned error :: caused by :: unable to find index for $geoNear query");
}

export interface NearSpec {
  near: unknown;
  spherical: boolean;
  minDistance?: number;
  maxDistance?: number;
}

// Documents in order of distance from the point, within the distances asked, each with its distance.
export function nearDocuments(docs: Document[], field: GeoIndexField, spec: NearSpec): { doc: Document; distance: number }[] {
  const from = pointOf(spec.near);
  if (!from) fail("BadValue", "$geoNear requires a 'near' option as an Array or a GeoJSON point");
  // GeoJSON and 2dsphere measure in meters; a legacy pair on a 2d index in its own units, or radians when spherical.
  const meters = field.kind === "2dsphere" || (isPlainObject(spec.near) && spec.near.type === "Point");
  const out: { doc: Document; distance: number }[] = [];
  for (const doc of docs) {
    let d = distanceOf(doc, field.field, from, meters || spec.spherical);
    if (d === undefined) continue;
    if (!meters && spec.spherical) d /= EARTH_RADIUS_M;
    if (spec.maxDistance !== undefined && d > spec.maxDistance) continue;
    if (spec.minDistance !== undefined && d < spec.minDistance) continue;
    out.push({ doc, distance: d });
  }
  return out.sort((a, b) => a.distance - b.distance);
}

// A filter's $near or $nearSphere, taken out of it: the field, the point and the distances.
export function nearOf(filter: Document | undefined): { field: string; spec: NearSpec; rest: Document } | undefined {
  if (!filter) return undefined;
  for (const [field, cond] of Object.entries(filter)) {
    if (!isPlainObject(cond)) continue;
    const op = "$near" in cond ? "$near" : "$nearSphere" in cond ? "$nearSphere" : undefined;
    if (!op) continue;
    const arg = cond[op];
    const geometry = isPlainObject(arg) && "$geometry" in arg ? arg.$geometry : arg;
    const within = isPlainObject(arg) && "$geometry" in arg ? arg : cond;
    const { [field]: _taken, ...rest } = filter;
    return {
      field,
      spec: { near: geometry, spherical: op === "$nearSphere", maxDistance: num(within.$maxDistance), minDistance: num(within.$minDistance) },
      rest,
    };
  }
  return undefined;
}

export function setPathValue(doc: Document, path: string, value: unknown): Document {
  const out: Document = { ...doc };
  const parts = path.split(".");
  let at = out;
  for (const p of parts.slice(0, -1)) {
    at[p] = isPlainObject(at[p]) ? { ...(at[p] as Document) } : {};
    at = at[p] as Document;
  }
  at[parts[parts.length - 1]] = value;
  return out;
}
