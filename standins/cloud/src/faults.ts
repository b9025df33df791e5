import type { FastifyReply, FastifyRequest } from "fastify";
import { setTimeout as sleep } from "node:timers/promises";

// Scripted failures (test switch only): the next matching requests are delayed, answered with
// a given status and body, or have their connection dropped without an answer.
export interface Fault {
  method: string;
  path: string;
  status?: number;
  body?: unknown;
  delayMs: number;
  close: boolean;
  times: number;
}

export class Faults {
  private faults: Fault[] = [];

  add(fault: Fault): void {
    this.faults.push(fault);
  }

  clear(): void {
    this.faults = [];
  }

  /** Takes the first fault for this request, if any. */
  take(method: string, url: string): Fault | undefined {
    const path = normalise(url);
    const index = this.faults.findIndex((fault) => (fault.method === "*" || fault.method === method) && normalise(fault.path) === path);
    if (index < 0) return undefined;
    const fault = this.faults[index];
    if (--fault.times <= 0) this.faults.splice(index, 1);
    return fault;
  }

  /** Plays a fault; true when the request is answered (or dropped) and must go no further. */
  async play(fault: Fault, request: FastifyRequest, reply: FastifyReply): Promise<boolean> {
    if (fault.delayMs > 0) await sleep(fault.delayMs);
    if (fault.close) {
      request.raw.socket.destroy();
      return true;
    }
    if (fault.status === undefined) return false;
    reply.code(fault.status);
    if (fault.body === undefined || fault.body === null) reply.send();
    else if (typeof fault.body === "string") reply.type("text/plain").send(fault.body);
    else reply.send(fault.body);
    return true;
  }
}

function normalise(url: string): string {
  const bare = url.split("?")[0];
  return bare.length > 1 && bare.endsWith("/") ? bare.slice(0, -1) : bare;
}
