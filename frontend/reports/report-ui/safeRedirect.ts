/** A report app path to go to after sign-in: one leading "/", never another origin. */
export function safeRedirectPath(redirect: string | null | undefined): string {
  if (!redirect || !redirect.startsWith("/") || redirect.startsWith("//") || redirect.startsWith("/\\")) return "/";
  try {
    const resolved = new URL(redirect, "app://reports/");
    return resolved.host === "reports" && resolved.protocol === "app:" ? redirect : "/";
  } catch {
    return "/";
  }
}
