// Reading a document along a dotted path, as every part of the engine does.

// Values under a dotted path, with arrays on the way expanded as the server does for sort keys.
export function pathValues(doc: unknown, path: string[]): unknown[] {
  if (path.length === 0) return [doc];
  if (Array.isArray(doc)) {
    const idx = /^\d+$/.test(path[0]) ? Number(path[0]) : -1;
    if (idx >= 0 && idx < doc.length) return pathValues(doc[idx], path.slice(1));
    return doc.flatMap((d) => (d !== null && typeof d === "object" && !Array.isArray(d) ? pathValues(d, path) : []));
  }
  if (doc === null || typeof doc !== "object") return [];
  const v = (doc as Record<string, unknown>)[path[0]];
  if (v === undefined) return [];
  return pathValues(v, path.slice(1));
}
