// A value written as the server's error messages show it.
export function formatValue(v: unknown): string {
  if (typeof v === "string") return JSON.stringify(v);
  if (v === null || v === undefined) return "null";
  if (v instanceof Date) return `new Date(${v.getTime()})`;
  if (Array.isArray(v)) return `[ ${v.map(formatValue).join(", ")} ]`;
  const name = (v as object).constructor?.name;
  if (name === "ObjectId") return `ObjectId('${String(v)}')`;
  if (name === "Object") {
    return `{ ${Object.entries(v as object).map(([k, x]) => `${k}: ${formatValue(x)}`).join(", ")} }`;
  }
  return String(v);
}
