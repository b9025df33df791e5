import type { IncomingMessage, Server, ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import type { Duplex } from "node:stream";
import { SECRET_HEADER, hostIsOurs } from "./launch-secret.js";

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
  SECRET_HEADER,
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
   * Answers a preflight and returns true; otherwise adds the CORS headers to the response and
   * returns false, leaving the request to routing. Only admitted requests come here (see guardServer).
   */
  answerCors(req: IncomingMessage, res: ServerResponse): boolean {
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

const REFUSAL = JSON.stringify({ detail: { code: "ORIGIN_NOT_ALLOWED", message: "Origin not allowed" } });
const HOST_REFUSAL = JSON.stringify({ detail: { code: "HOST_NOT_ALLOWED", message: "Host not allowed" } });

/** Why a request is refused before anything else sees it, or null. */
function refusalOf(server: Server, policy: OriginPolicy, req: IncomingMessage): string | null {
  const port = (server.address() as AddressInfo | null)?.port ?? 0;
  if (!hostIsOurs(req, port)) return HOST_REFUSAL;
  if (!policy.admits(req)) return REFUSAL;
  return null;
}

/**
 * Puts the host and origin rules in front of everything the server does, HTTP routes and
 * Socket.IO's polling and websocket handshakes alike: call it once every listener is attached.
 */
export function guardServer(server: Server, policy: OriginPolicy, onRequest?: (req: IncomingMessage) => void): void {
  const requestListeners = server.listeners("request") as Array<(req: IncomingMessage, res: ServerResponse) => void>;
  server.removeAllListeners("request");
  server.on("request", (req: IncomingMessage, res: ServerResponse) => {
    onRequest?.(req);
    const refusal = refusalOf(server, policy, req);
    if (refusal !== null) {
      res.writeHead(403, { "content-type": "application/json; charset=utf-8" });
      res.end(refusal);
      return;
    }
    for (const listener of requestListeners) listener.call(server, req, res);
  });

  const upgradeListeners = server.listeners("upgrade") as Array<(req: IncomingMessage, socket: Duplex, head: Buffer) => void>;
  server.removeAllListeners("upgrade");
  server.on("upgrade", (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    onRequest?.(req);
    const refusal = refusalOf(server, policy, req);
    if (refusal !== null) {
      socket.end(`HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(refusal)}\r\n\r\n${refusal}`);
      return;
    }
    for (const listener of upgradeListeners) listener.call(server, req, socket, head);
  });
}
