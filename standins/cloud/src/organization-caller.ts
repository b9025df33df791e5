import type { FastifyRequest } from "fastify";
import { ApiError, validationError } from "./envelope.js";
import type { Sessions } from "./sessions.js";
import type { CloudStore } from "./store.js";

// Organisation-scoped routes name their organisation in X-Organization-Id; the caller
// must be an active member of it, whatever the page already checked.
export const ORGANIZATION_TEXTS = {
  noOrganization: "X-Organization-Id is required",
  notMember: "You are not a member of this organization",
} as const;

/** The organisation id the request names, once the user is an active member of it. */
export function memberOrganization(store: CloudStore, userId: string, header: string | string[] | undefined): string {
  const orgId = (Array.isArray(header) ? header[0] : header)?.trim();
  if (!orgId) throw validationError(ORGANIZATION_TEXTS.noOrganization, "X-Organization-Id");
  const membership = store.teams.membership(orgId, userId);
  if (!membership || membership.status !== "active") throw new ApiError(403, ORGANIZATION_TEXTS.notMember, "FORBIDDEN");
  return orgId;
}

/** Reads a request's signed-in user and the organisation it names, as routes of one organisation need. */
export function organizationCallerOf(sessions: Sessions, store: CloudStore) {
  return async (request: FastifyRequest): Promise<{ userId: string; orgId: string }> => {
    const { user } = await sessions.authenticate(request.headers.authorization);
    return { userId: user.id, orgId: memberOrganization(store, user.id, request.headers["x-organization-id"]) };
  };
}
