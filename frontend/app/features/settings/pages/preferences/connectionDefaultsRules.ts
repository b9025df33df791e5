// The connection-default fields' checks of their typed text.
import { preferenceDefinitions } from "../../../../state/preferences/preferenceDefinitions.ts";

export type IntegerKey = "connections.connectTimeoutSeconds" | "connections.maxPoolSize";

export function checkWholeNumber(key: IntegerKey, text: string): string | undefined {
  const { min, max, unit } = preferenceDefinitions[key];
  const trimmed = text.trim();
  if (trimmed === "") return `Enter a number from ${min} to ${max}.`;
  if (!/^\d+$/.test(trimmed)) return `Use whole ${unit} only, from ${min} to ${max}.`;
  const value = Number(trimmed);
  if (value < min || value > max) return `Enter a number from ${min} to ${max} ${unit}.`;
  return undefined;
}
