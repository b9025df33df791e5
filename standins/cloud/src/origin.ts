import type { FastifyInstance } from "fastify";
import { ApiError } from "./envelope.js";

// Pages of the desktop (app://localhost) and of the service's own web origin call the API with
// credentials, so CORS answers echo their origin instead of "*". A page of any other origin
// is refused before routing: CORS alone would let its simple requests (a form post) run.
// Requests without Origin (not from a page script) are served.
export const ALLOWED_REQUEST_HEADERS = [
  "Accept",
  "Authorization",
  "Content-Type",
  "x-organization-id",
  "X-Client-Type",
  "X-Client-Platform",
  "X-App-Version",
  "X-Refresh-Token",
  "X-Reauth-Token",
];
export const ALLOWED_METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"];
export const PREFLIGHT_MAX_AGE_SECONDS = 600;
export const ORIGIN_REFUSED = "Origin not allowed";

export function installOriginPolicy(app: FastifyInstance, allowed: () => Set<string>): void {
  app.addHook("onRequest", async (request, reply) => {
    const origin = request.headers.origin;
    if (origin === undefined) return;
    if (!allowed().has(origin)) throw new ApiError(403, ORIGIN_REFUSED, "FORBIDDEN");
    reply.header("Access-Control-Allow-Origin", origin);
    reply.header("Access-Control-Allow-Credentials", "true");
    reply.header("Vary", "Origin");
    if (request.method === "OPTIONS" && request.headers["access-control-request-method"] !== undefined) {
      return reply
        .code(204)
        .header("Access-Control-Allow-Methods", ALLOWED_METHODS.join(", "))
        .header("Access-Control-Allow-Headers", ALLOWED_REQUEST_HEADERS.join(", "))
        .header("Access-Control-Max-Age", String(PREFLIGHT_MAX_AGE_SECONDS))
        .send();
    }
  });
}
