import { ApiError, validationError } from "./envelope.js";

// Checks of request bodies: each returns the cleaned value or throws the 400 the client shows.
export const PASSWORD_MIN = 8;
export const PASSWORD_MAX = 128;
export const NAME_MAX = 100;
export const EMAIL_MAX = 254;

export const TEXTS = {
  email: "Enter a valid email address.",
  passwordShort: `Password must be at least ${PASSWORD_MIN} characters long`,
  passwordLong: `Password must be ${PASSWORD_MAX} characters or fewer`,
  fullName: "Enter your name.",
  fullNameLong: `Use ${NAME_MAX} characters or fewer.`,
  organizationName: "Organization name is required",
  accountType: "Account type must be individual or organization.",
  required: (field: string) => `${field} is required.`,
};

export type Body = Record<string, unknown>;

export function body(value: unknown): Body {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Body) : {};
}

export function text(input: Body, field: string, label = field): string {
  const value = input[field];
  if (typeof value !== "string" || value.trim() === "") throw validationError(TEXTS.required(label), field);
  return value;
}

export function optionalText(input: Body, field: string): string | undefined {
  const value = input[field];
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

export function email(input: Body, field = "email"): string {
  const value = input[field];
  const trimmed = typeof value === "string" ? value.trim() : "";
  if (trimmed.length > EMAIL_MAX || !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(trimmed)) throw validationError(TEXTS.email, field);
  return trimmed;
}

export function newPassword(input: Body, field: string): string {
  const value = input[field];
  if (typeof value !== "string" || value.length < PASSWORD_MIN) throw new ApiError(400, TEXTS.passwordShort, "PASSWORD_POLICY", field);
  if (value.length > PASSWORD_MAX) throw new ApiError(400, TEXTS.passwordLong, "PASSWORD_POLICY", field);
  return value;
}

export function fullName(value: unknown, field = "fullName"): string {
  const trimmed = typeof value === "string" ? value.trim() : "";
  if (trimmed === "") throw validationError(TEXTS.fullName, field);
  if (trimmed.length > NAME_MAX) throw validationError(TEXTS.fullNameLong, field);
  return trimmed;
}

export function accountType(input: Body): { accountType: "individual" | "organization"; organizationName?: string } {
  const type = input.accountType ?? "individual";
  if (type !== "individual" && type !== "organization") throw validationError(TEXTS.accountType, "accountType");
  if (type === "individual") return { accountType: type };
  const name = typeof input.organizationName === "string" ? input.organizationName.trim() : "";
  if (name === "") throw validationError(TEXTS.organizationName, "organizationName");
  if (name.length > NAME_MAX) throw validationError(TEXTS.fullNameLong, "organizationName");
  return { accountType: type, organizationName: name };
}
