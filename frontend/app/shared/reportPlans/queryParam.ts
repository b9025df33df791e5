// How the analyse request carries a query or a pipeline: JSON (dates in the extended form
// unwrapped to their text), percent-encoded as a URI component, then Base64.
const EMPTY = "{}";

const unwrapDate = (_key: string, value: unknown) =>
  typeof value === "object" && value !== null && (value as { $date?: unknown }).$date ? (value as { $date: unknown }).$date : value;

const base64 = (text: string) => btoa(encodeURIComponent(text));

export function encodeQueryParam(value: unknown): string {
  try {
    if (typeof value === "string") {
      try {
        JSON.parse(value);
      } catch {
        return base64(EMPTY);
      }
      return base64(value);
    }
    const json = JSON.stringify(value, unwrapDate);
    return base64(json === undefined ? EMPTY : json);
  } catch {
    return base64(EMPTY);
  }
}
