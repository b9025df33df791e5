// The route directories of the main application. Each is one HTML entry of
// the export (served for "/<route>"), all loading the same bundle.
export const ROUTE_DIRECTORIES = [
  "dashboard",
  "data-sources",
  "home",
  "auth",
  "auth/oauth/callback",
  "auth/oauth/register",
  "auth/oauth/link",
  "auth/oauth/2fa",
  "auth/open-app",
  "reset-password",
  "password-prompt",
  "test",
] as const;
