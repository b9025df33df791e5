import { LEGACY_REVISION_KEY, type AttachedDataSource } from "../layout/reportDocument.ts";

/** The primary attachment (not legacy), else the first ready or stale one, else the first. */
export function primaryDataSource(attachments: readonly AttachedDataSource[]): AttachedDataSource | undefined {
  return (
    attachments.find((a) => a.is_primary && a.id !== LEGACY_REVISION_KEY) ??
    attachments.find((a) => a.status === "ready" || a.status === "stale") ??
    attachments[0]
  );
}
