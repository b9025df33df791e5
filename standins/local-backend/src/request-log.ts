import type { IncomingMessage } from "node:http";

// What arrived, in order, preflights and refusals included (kept only with the test switch).
export interface LoggedRequest {
  method: string;
  url: string;
  headers: Record<string, string | string[] | undefined>;
  at: number;
}

const LIMIT = 1000;

export class RequestLog {
  private log: LoggedRequest[] = [];

  record(req: IncomingMessage): void {
    if (req.url?.startsWith("/__test/")) return;
    this.log.push({ method: req.method ?? "", url: req.url ?? "", headers: { ...req.headers }, at: Date.now() });
    if (this.log.length > LIMIT) this.log.shift();
  }

  entries(): LoggedRequest[] {
    return this.log;
  }

  clear(): void {
    this.log = [];
  }
}
