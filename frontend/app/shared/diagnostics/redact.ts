// What the log must never keep in the clear: secrets under telling keys and
// the user part of connection strings.

export const REDACTED = "[REDACTED]";

const SECRET_KEY = /token|password|passwd|secret|authorization|cookie/i;
// scheme://user[:password]@host: the userinfo goes, the host stays readable.
const URI_USERINFO = /\b([a-z][a-z0-9+.-]*:\/\/)[^/?#@\s]+@/gi;

export function redactText(text: string): string {
  return text.replace(URI_USERINFO, `$1${REDACTED}@`);
}

/** A copy of a JSON-like value with every secret replaced. Cycles end as "[Circular]". */
export function redact(value: unknown, seen = new WeakSet<object>()): unknown {
  if (typeof value === "string") return redactText(value);
  if (value === null || typeof value !== "object") return value;
  if (seen.has(value)) return "[Circular]";
  seen.add(value);
  if (Array.isArray(value)) return value.map((item) => redact(item, seen));
  if (value instanceof Error) return { name: value.name, message: redactText(value.message) };
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) {
    out[key] = SECRET_KEY.test(key) && item !== null && item !== undefined && item !== "" ? REDACTED : redact(item, seen);
  }
  return out;
}
