// The cloud service, asked on the caller's behalf with the caller's own token and organisation:
// it keeps cloud connections and decides who owns, and who may use, each of them.
import type { FastifyRequest } from "fastify";
import { HttpError } from "../errors.js";

export const CLOUD_UNAVAILABLE = "The cloud service is not available";
const TIMEOUT_MS = 15_000;

export interface CloudCaller {
  authorization: string | null;
  orgId: string | null;
}

function single(value: string | string[] | undefined): string | null {
  const text = Array.isArray(value) ? value[0] : value;
  return text?.trim() ? text.trim() : null;
}

export function cloudCaller(request: FastifyRequest): CloudCaller {
  return { authorization: single(request.headers.authorization), orgId: single(request.headers["x-organization-id"]) };
}

export class CloudApi {
  constructor(private readonly origin: string | null) {}

  get available(): boolean {
    return this.origin !== null;
  }

  /** The envelope's `data`; a failure keeps the service's status, code and message. */
  async call<T>(caller: CloudCaller, method: string, path: string, body?: unknown): Promise<T> {
    if (!this.origin) throw new HttpError(503, CLOUD_UNAVAILABLE, "SERVICE_UNAVAILABLE");
    const headers: Record<string, string> = { Accept: "application/json", "X-Client-Type": "desktop", "X-Client-Platform": "linux" };
    if (caller.authorization) headers.Authorization = caller.authorization;
    if (caller.orgId) headers["x-organization-id"] = caller.orgId;
    if (body !== undefined) headers["Content-Type"] = "application/json";
    let response: Response;
    try {
      response = await fetch(`${this.origin}/api/v1${path}`, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(TIMEOUT_MS),
      });
    } catch {
      throw new HttpError(503, CLOUD_UNAVAILABLE, "SERVICE_UNAVAILABLE");
    }
    let answer: { success?: unknown; data?: unknown; error?: unknown; message?: unknown; code?: unknown } = {};
    try {
      answer = (await response.json()) as typeof answer;
    } catch {
      // not JSON: judged by the status alone
    }
    if (!response.ok || answer.success !== true) {
      const message = typeof answer.error === "string" ? answer.error : typeof answer.message === "string" ? answer.message : CLOUD_UNAVAILABLE;
      const status = response.ok ? 502 : response.status;
      throw new HttpError(status, message, typeof answer.code === "string" ? answer.code : undefined);
    }
    return answer.data as T;
  }
}
