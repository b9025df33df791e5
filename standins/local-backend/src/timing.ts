import type { FastifyInstance } from "fastify";

// Stages a request went through, reported as server-timing entries "backend_<stage>;dur=<ms>".
export class StageTimer {
  private readonly started = performance.now();
  private readonly stages: Array<[string, number]> = [];

  async measure<T>(stage: string, work: () => T | Promise<T>): Promise<T> {
    const start = performance.now();
    try {
      return await work();
    } finally {
      this.stages.push([stage, performance.now() - start]);
    }
  }

  header(): string {
    const entries = [...this.stages, ["total", performance.now() - this.started] as [string, number]];
    return entries.map(([stage, ms]) => `backend_${stage};dur=${ms.toFixed(2)}`).join(", ");
  }
}

declare module "fastify" {
  interface FastifyRequest {
    timer: StageTimer;
  }
}

export function installServerTiming(app: FastifyInstance): void {
  app.decorateRequest("timer", null as unknown as StageTimer);
  app.addHook("onRequest", async (request) => {
    request.timer = new StageTimer();
  });
  app.addHook("onSend", async (request, reply, payload) => {
    reply.header("server-timing", request.timer.header());
    return payload;
  });
}
