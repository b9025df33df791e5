import type { FastifyRequest } from "fastify";
import { badRequest } from "./errors.js";

// Who a request speaks for. Everything a user keeps here is scoped by user and organisation.
export interface Scope {
  uid: string;
  orgId: string | null;
}

const MISSING_UID = "Missing uid header";

function single(value: string | string[] | undefined): string | undefined {
  return Array.isArray(value) ? value[0] : value;
}

/** The caller's scope; a request without a user id is malformed (400), not an expired session (401). */
export function requestScope(request: FastifyRequest): Scope {
  const uid = single(request.headers.uid)?.trim();
  if (!uid) throw badRequest(MISSING_UID, "MISSING_UID");
  const orgId = single(request.headers["x-organization-id"])?.trim() || null;
  return { uid, orgId };
}
