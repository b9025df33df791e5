// Small helpers every kit component uses.

type ClassValue = string | false | null | undefined | 0;

/** Joins the truthy class names with single spaces. */
export function cn(...classes: ClassValue[]): string {
  return classes.filter(Boolean).join(" ");
}

/** The platform's command key: Meta on macOS, Ctrl elsewhere. */
export function isCommandKey(event: { metaKey: boolean; ctrlKey: boolean }, platform = navigatorPlatform()): boolean {
  return platform.toUpperCase().includes("MAC") ? event.metaKey : event.ctrlKey;
}

function navigatorPlatform(): string {
  return typeof navigator === "undefined" ? "" : navigator.platform;
}
