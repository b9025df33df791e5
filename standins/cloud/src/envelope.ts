import type { FastifyError, FastifyInstance } from "fastify";

// Every answer is the service's envelope: {success: true, data, ...} or, with a status of
// 400 or above, {success: false, error, code, field}.
export interface Success<T> {
  success: true;
  data: T;
  message?: string;
}

export function ok<T>(data: T, message?: string): Success<T> {
  return message === undefined ? { success: true, data } : { success: true, data, message };
}

export class ApiError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly code: string,
    readonly field?: string,
    readonly details?: Record<string, unknown>,
  ) {
    super(message);
  }

  body(): { success: false; error: string; code: string; field?: string; details?: Record<string, unknown> } {
    return {
      success: false,
      error: this.message,
      code: this.code,
      ...(this.field === undefined ? {} : { field: this.field }),
      ...(this.details === undefined ? {} : { details: this.details }),
    };
  }
}

export const validationError = (message: string, field?: string) => new ApiError(400, message, "VALIDATION_ERROR", field);

export function installEnvelope(app: FastifyInstance): void {
  app.setNotFoundHandler((request, reply) => {
    reply.code(404).send(new ApiError(404, "Not found", "NOT_FOUND").body());
  });
  app.setErrorHandler((error: FastifyError | ApiError, request, reply) => {
    if (error instanceof ApiError) {
      reply.code(error.status).send(error.body());
      return;
    }
    const status = error.statusCode && error.statusCode >= 400 && error.statusCode < 500 ? error.statusCode : 500;
    if (status >= 500) {
      process.stderr.write(`[ERROR] cloud stand-in: ${request.method} ${request.routeOptions.url ?? "?"}: ${error.message}\n`);
      reply.code(500).send(new ApiError(500, "Internal server error", "INTERNAL_ERROR").body());
      return;
    }
    reply.code(status).send(new ApiError(status, status === 400 ? "The request is not valid" : error.message, "VALIDATION_ERROR").body());
  });
}
