// The one error of the cloud client, and how every failure becomes it.
export const CLOUD_ERROR_TEXTS = {
  rateLimited: "Too many attempts. Wait a minute and try again.",
  unavailable: "This service is temporarily unavailable. Try again in a moment.",
  serverFailure: "Something went wrong on our side. Try again in a moment.",
  cancelled: "Request cancelled",
  timedOut: "The request timed out. Try again.",
  noAnswer: "Can't reach Tarnwick right now. Check your internet connection and try again.",
} as const;

export class ApiRequestError extends Error {
  override readonly name = "ApiRequestError";
  readonly status: number;
  readonly code: string | null;
  readonly field: string | null;

  constructor(message: string, status: number, code: string | null = null, field: string | null = null) {
    super(message);
    this.status = status;
    this.code = code;
    this.field = field;
  }
}

export function isApiRequestError(value: unknown): value is ApiRequestError {
  return value instanceof ApiRequestError;
}

/** An HTTP answer the client received: its status and parsed body (undefined when not JSON). */
export class HttpAnswer {
  readonly status: number;
  readonly body: unknown;
  readonly headers: Headers;

  constructor(status: number, body: unknown, headers: Headers) {
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

/** Raised by the client when its own time limit ends a request. */
export class RequestTimedOut extends Error {}
/** Raised when the caller's signal (or the client) cancelled a request. */
export class RequestCancelled extends Error {}
/** Raised when no answer came: fetch rejected with its TypeError (WebKit: "Load failed"). */
export class NoAnswer extends Error {}

function trimmedText(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : null;
}

export function errorOfAnswer(status: number, body: unknown, fallback: string): ApiRequestError {
  const fields = body !== null && typeof body === "object" ? (body as Record<string, unknown>) : {};
  const message =
    trimmedText(fields.error) ??
    trimmedText(fields.message) ??
    (status === 429
      ? CLOUD_ERROR_TEXTS.rateLimited
      : status === 503
        ? CLOUD_ERROR_TEXTS.unavailable
        : status >= 500
          ? CLOUD_ERROR_TEXTS.serverFailure
          : fallback);
  return new ApiRequestError(message, status, trimmedText(fields.code), trimmedText(fields.field));
}

export function toApiRequestError(error: unknown, fallback: string): ApiRequestError {
  if (error instanceof ApiRequestError) return error;
  if (error instanceof RequestCancelled) return new ApiRequestError(CLOUD_ERROR_TEXTS.cancelled, 0, "ABORTED");
  if (error instanceof HttpAnswer) return errorOfAnswer(error.status, error.body, fallback);
  if (error instanceof RequestTimedOut) return new ApiRequestError(CLOUD_ERROR_TEXTS.timedOut, 0, "TIMEOUT");
  if (error instanceof NoAnswer) return new ApiRequestError(CLOUD_ERROR_TEXTS.noAnswer, 0, "NETWORK_ERROR");
  const message = error instanceof Error && error.message ? error.message : fallback;
  return new ApiRequestError(message, 0, null);
}
