import type { FastifyRequest } from "fastify";

// What arrived, in order (kept only with the test switch). Never a token, password, body or
// query: the path without its query, the status, and which credential headers were present.
export interface LoggedRequest {
  method: string;
  path: string;
  status: number;
  origin: string | null;
  clientType: string | null;
  credentials: string[];
  at: string;
}

const CREDENTIAL_HEADERS = ["authorization", "x-refresh-token", "x-reauth-token", "cookie"];
const LIMIT = 1000;

export class RequestLog {
  private log: LoggedRequest[] = [];

  record(request: FastifyRequest, status: number, at: string): void {
    const path = request.url.split("?")[0];
    if (path.startsWith("/__test/")) return;
    const header = (name: string) => {
      const value = request.headers[name];
      return typeof value === "string" ? value.slice(0, 200) : null;
    };
    this.log.push({
      method: request.method,
      path,
      status,
      origin: header("origin"),
      clientType: header("x-client-type"),
      credentials: CREDENTIAL_HEADERS.filter((name) => request.headers[name] !== undefined),
      at,
    });
    if (this.log.length > LIMIT) this.log.shift();
  }

  entries(): LoggedRequest[] {
    return this.log;
  }

  clear(): void {
    this.log = [];
  }
}
