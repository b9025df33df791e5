// The one error of the local backend client. Callers match its message.
export class MongoServiceError extends Error {
  readonly status: number;
  readonly code: string | undefined;

  constructor(message: string, status = 500, code?: string) {
    super(message);
    this.name = "MongoServiceError";
    this.status = status;
    this.code = code;
  }
}

export const BACKEND_NOT_AVAILABLE = "Backend is not available";
/** Every request to the local backend carries its launch secret here. */
export const BACKEND_SECRET_HEADER = "X-Backend-Secret";
/** The backend's refusal of a request without its launch secret. */
export const BACKEND_SECRET_REQUIRED_CODE = "BACKEND_SECRET_REQUIRED";
export const MISSING_USER_CONTEXT = "Missing authenticated user context";
export const SESSION_EXPIRED = "Session expired. Please sign in again.";
export const SESSION_REPLACED_MESSAGE = "Your account signed in on another device.";
export const SESSION_REPLACED_CODE = "SESSION_REPLACED";
export const REQUEST_CANCELLED = "Request cancelled";
export const ABORTED_CODE = "ABORTED";
export const DEFAULT_FALLBACK = "Request failed";
export const BACKEND_SLOW_TO_START = "Local data is taking longer than expected. Please try again shortly.";
export const INVALID_DATABASE_NAME =
  "Invalid database name. Use only letters, numbers, and underscores. Must start with a letter or number.";

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return "";
}

const UNREACHABLE_FRAGMENTS = [
  "net::ERR_CONNECTION_REFUSED",
  "NetworkError",
  "ECONNREFUSED",
  "Network request failed",
  "Backend not started",
];

// Chromium says "Failed to fetch"; WebKit, the engine of our window, says "Load failed".
const UNREACHABLE_WHOLE = ["Failed to fetch", "Load failed"];

/** True when a failure means the local backend cannot be reached at its cached port. */
export function isBackendUnreachableError(error: unknown): boolean {
  if (error === null || error === undefined) return false;
  const message = messageOf(error);
  if (!message) return false;
  if (UNREACHABLE_WHOLE.some((whole) => message === whole || message.endsWith(`: ${whole}`))) return true;
  return UNREACHABLE_FRAGMENTS.some((fragment) => message.includes(fragment));
}

export { messageOf as errorMessageOf };
