import type { IncomingMessage, ServerResponse } from "node:http";

// The page runs at app://localhost, so every request it makes is cross-origin and preflighted.
// CORS alone would still let a foreign page's simple request run, so a foreign Origin is refused
// outright before anything else sees the request. A request without Origin is not from a page.
export const ALLOWED_REQUEST_HEADERS = [
  "Accept",
  "uid",
  "Content-Type",
  "X-Client-Type",
  "Authorization",
  "x-organization-id",
  "X-Tarnwick-Profile",
];
export const ALLOWED_METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"];
export const EXPOSED_HEADERS = ["server-timing"];
export const PREFLIGHT_MAX_AGE_SECONDS = 600;

export class OriginPolicy {
  private readonly allowed: Set<string>;

  constructor(origins: string[]) {
    this.allowed = new Set(origins);
  }

  /** True when the request may be served: no Origin at all, or one of the allowed ones. */
  admits(req: IncomingMessage): boolean {
    const origin = req.headers.origin;
    return origin === undefined || this.allowed.has(origin);
  }

  /**
   * Answers what the origin rule answers by itself (refusals and preflights) and returns true;
   * otherwise adds the CORS headers to the response and returns false, leaving the request to routing.
   */
  handle(req: IncomingMessage, res: ServerResponse): boolean {
    if (!this.admits(req)) {
      res.writeHead(403, { "content-type": "application/json; charset=utf-8" });
      res.end(JSON.stringify({ detail: { code: "ORIGIN_NOT_ALLOWED", message: "Origin not allowed" } }));
      return true;
    }
    const origin = req.headers.origin;
    if (origin === undefined) return false;
    res.setHeader("Access-Control-Allow-Origin", origin);
    res.setHeader("Vary", "Origin");
    if (req.method === "OPTIONS" && req.headers["access-control-request-method"] !== undefined) {
      res.writeHead(204, {
        "Access-Control-Allow-Methods": ALLOWED_METHODS.join(", "),
        "Access-Control-Allow-Headers": ALLOWED_REQUEST_HEADERS.join(", "),
        "Access-Control-Expose-Headers": EXPOSED_HEADERS.join(", "),
        "Access-Control-Max-Age": String(PREFLIGHT_MAX_AGE_SECONDS),
        "Content-Length": "0",
      });
      res.end();
      return true;
    }
    res.setHeader("Access-Control-Expose-Headers", EXPOSED_HEADERS.join(", "));
    return false;
  }
}
