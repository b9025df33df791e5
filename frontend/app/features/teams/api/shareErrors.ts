// One describer for every sharing and role failure, so dialogs and toasts word them alike.
export const SHARE_ERROR_TEXTS = {
  roleLoginRequired: "The selected role has no database login. Add a database login to the role in Roles, then share again.",
  shareLoginRequired: "A MongoDB role share needs a database username and password.",
  recipientNotMember: "This person is not an active member of the organization. Refresh the member list and try again.",
  forbidden: "Only the connection owner can change sharing for this connection.",
  notFound: "Not found",
  notFoundTail: ". It may have been removed, or you no longer have access. Refresh and try again.",
  validation: "Some of the details are not valid.",
  status403: "You do not have permission to do this.",
  status404: "It may have been removed, or you no longer have access.",
  other: "Something went wrong. Try again.",
} as const;

export interface DescribedError {
  title: string;
  description: string;
}

export function describeShareError(error: unknown, title: string): DescribedError {
  const fields = (error && typeof error === "object" ? error : {}) as { status?: unknown; code?: unknown; message?: unknown };
  const status = typeof fields.status === "number" ? fields.status : 0;
  const code = typeof fields.code === "string" && fields.code !== "" ? fields.code : null;
  const message = typeof fields.message === "string" ? fields.message : "";
  const or = (fallback: string) => message || fallback;
  const T = SHARE_ERROR_TEXTS;
  let description: string;
  switch (code) {
    case "ROLE_LOGIN_REQUIRED":
      description = or(T.roleLoginRequired);
      break;
    case "SHARE_LOGIN_REQUIRED":
      description = or(T.shareLoginRequired);
      break;
    case "RECIPIENT_NOT_MEMBER":
      description = T.recipientNotMember;
      break;
    case "FORBIDDEN":
      description = or(T.forbidden);
      break;
    case "NOT_FOUND":
      description = or(T.notFound) + T.notFoundTail;
      break;
    case "VALIDATION_ERROR":
      description = or(T.validation);
      break;
    default:
      description = status === 403 ? or(T.status403) : status === 404 ? or(T.status404) : or(T.other);
  }
  return { title, description };
}
