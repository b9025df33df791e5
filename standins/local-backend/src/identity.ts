import type { FastifyRequest } from "fastify";
import { badRequest } from "./errors.js";

// Who a request speaks for. Everything a user keeps here is scoped by user and organisation.
export interface Scope {
  uid: string;
  orgId: string | null;
}

const MISSING_UID = "Missing uid header";
/**
 * Ids name the scope's file (base64url, about 4/3 as long): two of this size stay well inside
 * a file name's 255 bytes.
 */
export const MAX_ID_BYTES = 80;
export const UID_TOO_LONG = `uid is longer than ${MAX_ID_BYTES} bytes`;
export const ORG_ID_TOO_LONG = `x-organization-id is longer than ${MAX_ID_BYTES} bytes`;

export const idTooLong = (id: string) => Buffer.byteLength(id, "utf8") > MAX_ID_BYTES;

function single(value: string | string[] | undefined): string | undefined {
  return Array.isArray(value) ? value[0] : value;
}

/** The caller's scope; a request without a user id is malformed (400), not an expired session (401). */
export function requestScope(request: FastifyRequest): Scope {
  const uid = single(request.headers.uid)?.trim();
  if (!uid) throw badRequest(MISSING_UID, "MISSING_UID");
  if (idTooLong(uid)) throw badRequest(UID_TOO_LONG, "INVALID_UID");
  const orgId = single(request.headers["x-organization-id"])?.trim() || null;
  if (orgId !== null && idTooLong(orgId)) throw badRequest(ORG_ID_TOO_LONG, "INVALID_ORGANIZATION_ID");
  return { uid, orgId };
}
