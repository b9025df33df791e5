// Diagnostic lines of the report builder: "[TELEMETRY] " + the event name,
// with its details as JSON.
export function logTelemetry(name: string, details: Record<string, unknown>): void {
  console.info(`[TELEMETRY] ${name} ${JSON.stringify(details)}`);
}

const shownOnce = new Set<string>();

/** Logs an event only the first time its key is seen on this page. */
export function logTelemetryOnce(key: string, name: string, details: Record<string, unknown>): void {
  if (shownOnce.has(key)) return;
  shownOnce.add(key);
  logTelemetry(name, details);
}

/** A layout diagnostic line: "[TELEMETRY] " + name with the details as JSON. */
export function trackLayoutEvent(name: string, details: Record<string, unknown>): void {
  logTelemetry(name, details);
}
