import type { FastifyError, FastifyInstance } from "fastify";
import { MongoNetworkError, MongoServerSelectionError, MongoTopologyClosedError } from "mongodb";

// Every failure leaves as {detail: text} or {detail: {code, message}} with a status of 400 or above.
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly code?: string,
  ) {
    super(message);
  }

  body(): { detail: string | { code: string; message: string } } {
    return { detail: this.code ? { code: this.code, message: this.message } : this.message };
  }
}

export const UNAVAILABLE = "MONGODB_UNAVAILABLE";
export const UNAVAILABLE_TEXT = "The MongoDB server could not be reached";

/** The 503 that a driver failure to reach the server stands for, its reason appended; else null. */
export function unreachableFailure(error: unknown): HttpError | null {
  if (error instanceof MongoNetworkError || error instanceof MongoServerSelectionError || error instanceof MongoTopologyClosedError) {
    return new HttpError(503, `${UNAVAILABLE_TEXT}: ${error.message}`, UNAVAILABLE);
  }
  return null;
}

export const notFound = (message: string, code?: string) => new HttpError(404, message, code);
export const badRequest = (message: string, code?: string) => new HttpError(400, message, code);

export function installErrorShape(app: FastifyInstance): void {
  app.setNotFoundHandler((request, reply) => {
    reply.code(404).send({ detail: "Not Found" });
  });
  app.setErrorHandler((error: FastifyError | HttpError, request, reply) => {
    if (error instanceof HttpError) {
      reply.code(error.status).send(error.body());
      return;
    }
    // A server that is gone or too slow to answer is the connection's trouble, not ours.
    const unreachable = unreachableFailure(error);
    if (unreachable) {
      reply.code(unreachable.status).send(unreachable.body());
      return;
    }
    const status = error.statusCode && error.statusCode >= 400 ? error.statusCode : 500;
    if (status >= 500) request.log.error(error);
    const message = status >= 500 ? "Internal server error" : error.message;
    reply.code(status).send({ detail: error.code ? { code: error.code, message } : message });
  });
}
