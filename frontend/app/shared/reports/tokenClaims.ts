// Reads claims of a cloud access token without checking it: only the expiry
// and the subject are needed, to decide when to renew and whom a local
// request is for.
function payloadOf(token: string): Record<string, unknown> | null {
  const parts = token.split(".");
  if (parts.length !== 3 || !parts[1]) return null;
  try {
    const base64 = parts[1].replace(/-/g, "+").replace(/_/g, "/");
    const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
    const bytes = Uint8Array.from(atob(padded), (c) => c.charCodeAt(0));
    const value: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The token's expiry in seconds since the epoch; 0 when it cannot be read. */
export function readTokenExpiry(token: string | null | undefined): number {
  const exp = token ? payloadOf(token)?.exp : undefined;
  return typeof exp === "number" && Number.isFinite(exp) ? exp : 0;
}

/** The token's subject, or null. */
export function readTokenSubject(token: string | null | undefined): string | null {
  const sub = token ? payloadOf(token)?.sub : undefined;
  return typeof sub === "string" && sub ? sub : null;
}
