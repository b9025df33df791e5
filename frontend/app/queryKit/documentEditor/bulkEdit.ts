// The bulk editor's entries and the updates a save sends, apart from the dialog that shows them.
import { documentIdText, parseDocumentText, toEditableShellText, withoutId } from "../../shared/documents/typedValues.ts";
import type { BatchUpdate } from "../../state/collectionStore.ts";

export const BULK_EDIT_TEXTS = {
  invalidDocument: "Invalid document format",
  noChanges: "No Changes",
  noChangesDescription: "No documents have been modified.",
  cannotSave: (n: number) => `Cannot save: ${n} document(s) have validation errors. Please fix them before saving.`,
  invalidFormatFor: (id: string, error: string) => `Invalid format for document ${id}: ${error}`,
  completedWithErrors: (n: number, modified: number, total: number) => `Bulk update completed with ${n} error(s). Modified: ${modified}/${total} documents.`,
  success: "Success",
  updated: (n: number) => `Successfully updated ${n} document(s).`,
  failed: "Failed to update documents",
} as const;

export interface BulkEditEntry {
  id: string;
  originalContent: string;
  editedContent: string;
  hasChanges: boolean;
  parseError: string | null;
}

export function entriesOf(documents: readonly unknown[]): BulkEditEntry[] {
  return documents.map((document) => {
    const text = toEditableShellText(withoutId(document));
    const id = documentIdText((document as Record<string, unknown> | null)?._id);
    return { id, originalContent: text, editedContent: text, hasChanges: false, parseError: null };
  });
}

export function editEntry(entry: BulkEditEntry, text: string): BulkEditEntry {
  let parseError: string | null = null;
  if (text.trim() !== "") {
    const read = parseDocumentText(text);
    if (!read.success) parseError = read.error || BULK_EDIT_TEXTS.invalidDocument;
  }
  return { ...entry, editedContent: text, hasChanges: text !== entry.originalContent, parseError };
}

export type SavePlan = { kind: "none" } | { kind: "errors"; message: string } | { kind: "send"; updates: BatchUpdate[] };

/** What a save does: nothing changed, refused for texts that do not read, or the updates to send. */
export function planSave(entries: readonly BulkEditEntry[]): SavePlan {
  const changed = entries.filter((entry) => entry.hasChanges);
  if (changed.length === 0) return { kind: "none" };
  const broken = entries.filter((entry) => entry.parseError !== null).length;
  if (broken > 0) return { kind: "errors", message: BULK_EDIT_TEXTS.cannotSave(broken) };
  const updates: BatchUpdate[] = [];
  for (const entry of changed) {
    const read = parseDocumentText(entry.editedContent, "structured");
    if (!read.success) return { kind: "errors", message: BULK_EDIT_TEXTS.invalidFormatFor(entry.id, read.error) };
    updates.push({ document_id: entry.id, update: { $set: read.data as Record<string, unknown> }, upsert: false });
  }
  return { kind: "send", updates };
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
