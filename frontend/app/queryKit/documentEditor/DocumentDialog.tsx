import { useState } from "react";
import { documentIdText, parseDocumentText, toEditableShellText, withoutId } from "../../shared/documents/typedValues.ts";
import { useCollectionStore } from "../../state/collectionStore.ts";
import { useQueryResultsStore } from "../../state/queryResultsStore.ts";
import { useTabsStore } from "../../state/tabsStore.ts";
import { friendlyParseMessage } from "../../shared/codeEditor/queryValidator.ts";
import { Alert } from "../../shared/ui/Alert.tsx";
import { Button } from "../../shared/ui/Button.tsx";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { Textarea } from "../../shared/ui/Textarea.tsx";

export const DOCUMENT_DIALOG_TEXTS = {
  view: "View Document",
  edit: "Edit Document",
  add: "Add Document",
  editButton: "Edit",
  deleteButton: "Delete",
  cancel: "Cancel",
  save: "Save",
  saving: "Saving...",
  convertFailed: "Failed to convert to structured format",
  saveFailed: "Failed to save document",
  deleteTitle: "Delete Document",
  deleteDescription: (collection: string) => `Are you sure you want to delete this document from collection "${collection}"? This action cannot be undone.`,
  deleting: "Deleting...",
  deleteFailed: "Failed to delete document",
  editorLabel: "Document",
} as const;

export const EDITOR_MIN_LINES = 25;

/** The editor's text, padded with empty lines to the editor's height. */
export function paddedText(text: string): string {
  const lines = text.split("\n").length;
  return lines >= EDITOR_MIN_LINES ? text : text + "\n".repeat(EDITOR_MIN_LINES - lines);
}

export interface DocumentDialogProps {
  isOpen: boolean;
  onClose: () => void;
  /** The document; {_id: null} opens the dialog to add one. */
  data: Record<string, unknown> | null;
  onEdit?: () => void;
  onDelete?: () => void;
  connectionId: string;
  database: string;
  collection: string;
  defaultEditMode?: boolean;
}

const isAdd = (data: Record<string, unknown> | null) => !data || data._id === null || data._id === undefined;

export function DocumentDialog(props: DocumentDialogProps) {
  // A fresh body per opening, so each opening starts from its document and mode.
  if (!props.isOpen) return null;
  return <DocumentDialogBody {...props} />;
}

function DocumentDialogBody({ onClose, data, onEdit, onDelete, connectionId, database, collection, defaultEditMode = false }: DocumentDialogProps) {
  const adding = isAdd(data);
  const [editing, setEditing] = useState(adding || defaultEditMode);
  const [text, setText] = useState(() => (adding ? "{}" : paddedText(toEditableShellText(defaultEditMode ? withoutId(data) : data))));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const target = { connectionId, dbName: database, collectionName: collection };

  const startEdit = () => {
    setText(paddedText(toEditableShellText(withoutId(data))));
    setError(null);
    setEditing(true);
  };

  const save = async () => {
    const standard = parseDocumentText(text);
    if (!standard.success) {
      setError(friendlyParseMessage(standard.error));
      return;
    }
    const structured = parseDocumentText(text, "structured");
    if (!structured.success) {
      setError(DOCUMENT_DIALOG_TEXTS.convertFailed);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const store = useCollectionStore.getState();
      const tabId = useTabsStore.getState().activeTabId;
      const results = useQueryResultsStore.getState();
      if (adding) {
        const added = await store.addDocument({ ...target, document: structured.data });
        if (tabId) results.addDocumentToStore(tabId, connectionId, database, collection, added);
      } else {
        const saved = await store.editDocument({ ...target, documentId: documentIdText(data?._id), document: structured.data });
        // The reply is in the result page's own form, so it replaces the page's copy as it is.
        if (tabId) results.updateDocumentInStore(tabId, connectionId, database, collection, saved);
      }
      setEditing(false);
      onEdit?.();
      onClose();
    } catch (failure) {
      setError(friendlyParseMessage((failure as Error).message || DOCUMENT_DIALOG_TEXTS.saveFailed));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    setDeleting(true);
    try {
      await useCollectionStore.getState().deleteDocument({ ...target, documentId: documentIdText(data?._id) });
      setConfirming(false);
      onClose();
      onDelete?.();
    } catch (failure) {
      setConfirming(false);
      setError((failure as Error).message || DOCUMENT_DIALOG_TEXTS.deleteFailed);
    } finally {
      setDeleting(false);
    }
  };

  const title = adding ? DOCUMENT_DIALOG_TEXTS.add : editing ? DOCUMENT_DIALOG_TEXTS.edit : DOCUMENT_DIALOG_TEXTS.view;
  return (
    <>
      <Dialog open onOpenChange={(open) => !open && !saving && onClose()}>
        <DialogContent data-testid="document-dialog" aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle>{title}</DialogTitle>
          </DialogHeader>
          {error ? (
            <Alert variant="destructive" data-testid="document-dialog-error">
              {error}
            </Alert>
          ) : null}
          <Textarea
            aria-label={DOCUMENT_DIALOG_TEXTS.editorLabel}
            data-testid="document-editor"
            spellCheck={false}
            readOnly={!editing}
            rows={EDITOR_MIN_LINES}
            style={{ fontFamily: "var(--tw-mono)", width: "100%" }}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
          <DialogFooter>
            {editing ? (
              <>
                <Button variant="outline" disabled={saving} onClick={onClose}>
                  {DOCUMENT_DIALOG_TEXTS.cancel}
                </Button>
                <Button disabled={saving} onClick={() => void save()}>
                  {saving ? DOCUMENT_DIALOG_TEXTS.saving : DOCUMENT_DIALOG_TEXTS.save}
                </Button>
              </>
            ) : (
              <>
                <Button variant="outline" onClick={startEdit}>
                  {DOCUMENT_DIALOG_TEXTS.editButton}
                </Button>
                <Button variant="destructive" onClick={() => setConfirming(true)}>
                  {DOCUMENT_DIALOG_TEXTS.deleteButton}
                </Button>
              </>
            )}
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title={DOCUMENT_DIALOG_TEXTS.deleteTitle}
        description={DOCUMENT_DIALOG_TEXTS.deleteDescription(collection)}
        actionLabel={DOCUMENT_DIALOG_TEXTS.deleteTitle}
        busyLabel={DOCUMENT_DIALOG_TEXTS.deleting}
        busy={deleting}
        onConfirm={() => void remove()}
      />
    </>
  );
}
