import { timingSafeEqual } from "node:crypto";
import type { IncomingMessage } from "node:http";

// The supervisor starts each backend with a fresh secret in its environment and hands it to its
// own page alone; any other local process, or a page a DNS-rebound name points here, lacks it.
export const SECRET_VARIABLE = "TARNWICK_BACKEND_SECRET";
export const SECRET_HEADER = "X-Backend-Secret";
export const SECRET_REQUIRED_CODE = "BACKEND_SECRET_REQUIRED";
export const SECRET_REQUIRED_TEXT = "This backend answers only the Tarnwick window that started it";
/** The shortest secret accepted: a short one could be guessed over the port. */
export const MIN_SECRET_LENGTH = 32;

export const SECRET_REFUSAL = JSON.stringify({ detail: { code: SECRET_REQUIRED_CODE, message: SECRET_REQUIRED_TEXT } });

export class LaunchSecret {
  private readonly expected: Buffer;

  constructor(secret: string) {
    this.expected = Buffer.from(secret, "utf8");
  }

  /** Compared in constant time, so the answer's timing tells nothing of the secret. */
  matches(given: unknown): boolean {
    if (typeof given !== "string") return false;
    const offered = Buffer.from(given, "utf8");
    return offered.length === this.expected.length && timingSafeEqual(offered, this.expected);
  }

  admits(req: IncomingMessage): boolean {
    return this.matches(req.headers[SECRET_HEADER.toLowerCase()]);
  }
}

/**
 * A page reached through a foreign name (a DNS rebinding) still sends its own Host: only the
 * loopback names with this server's port are ours.
 */
export function hostIsOurs(req: IncomingMessage, port: number): boolean {
  const host = req.headers.host;
  return host === `127.0.0.1:${port}` || host === `localhost:${port}`;
}
