// The result viewer's document actions: view, edit, add, bulk edit and delete, their dialogs
// and toasts. The operations themselves are the collection store's.
import { useState } from "react";
import { documentIdText } from "../../shared/documents/typedValues.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { useCollectionStore } from "../../state/collectionStore.ts";
import { BulkEditDialog } from "../documentEditor/BulkEditDialog.tsx";
import { DocumentDialog } from "../documentEditor/DocumentDialog.tsx";
import { Button } from "../../shared/ui/Button.tsx";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";

export const DOCUMENT_ACTION_TEXTS = {
  view: "View",
  edit: "Edit",
  add: "Add",
  bulkEdit: (n: number) => `Bulk Edit ${n} Selected`,
  bulkEditHint: "Select multiple documents for bulk edit",
  delete: "Delete",
  deleteSelected: (n: number) => `Delete ${n} Selected`,
  viewFailed: "Failed to view document. Please try again later.",
  editFailed: "Failed to edit document. Please try again later.",
  bulkFetchFailed: "Failed to fetch documents for bulk edit",
  fetchFailed: "Failed to fetch document",
  deleteTitle: "Delete Document",
  deleteOne: (collection: string) => `Are you sure you want to delete this document from collection "${collection}"? This action cannot be undone.`,
  deleteManyTitle: "Delete Multiple Documents",
  deleteMany: (n: number, collection: string) => `Are you sure you want to delete ${n} documents from collection "${collection}"? This action cannot be undone.`,
  deleteManyButton: (n: number) => `Delete ${n} Documents`,
  deleting: "Deleting...",
  jsonDeleteOne: "Are you sure you want to delete this document? This action cannot be undone.",
  idsToDelete: "Document IDs to delete:",
  selectedCount: (n: number) => `${n} selected`,
  scrollHint: (n: number) => `↑ Scroll above to view all ${n} document IDs ↑`,
  deleted: "Document deleted",
  deletedDescription: "The document has been successfully deleted.",
  deletedMany: "Documents deleted",
  deletedManyDescription: (n: number) => `${n} documents have been successfully deleted.`,
  deleteFailed: "Failed to delete document",
  deleteManyFailed: "Failed to delete documents",
  noneToView: "No document to view",
  noneToViewDescription: "Select a document or ensure documents are available to view.",
  noneToEdit: "No document to edit",
  noneToEditDescription: "Select a document or ensure documents are available to edit.",
  editOneOnly: "Select exactly one document to edit",
  noneSelected: "No documents selected",
  noneSelectedDescription: "Please select one or more documents to delete.",
  viewDocument: "View Document",
  editDocument: "Edit Document",
  deleteDocument: "Delete Document",
} as const;

const LISTED_IDS_BEFORE_HINT = 8;

type Dialogs =
  | { kind: "document"; document: Record<string, unknown>; edit: boolean }
  | { kind: "bulk"; documents: unknown[] }
  | { kind: "delete"; ids: string[]; from: "menu" | "json" }
  | null;

export interface DocumentActionTarget {
  data: unknown[];
  connectionId?: string | undefined;
  database?: string | undefined;
  collection?: string | undefined;
  onRefresh?: (() => void) | undefined;
}

const failure = (title: string, description?: string) => toast({ title, ...(description ? { description } : {}), variant: "destructive" });

export function useDocumentActions({ data, connectionId = "", database = "", collection = "", onRefresh }: DocumentActionTarget) {
  const [dialog, setDialog] = useState<Dialogs>(null);
  const [deleting, setDeleting] = useState(false);
  const target = { connectionId, dbName: database, collectionName: collection };
  const idAt = (index: number) => documentIdText((data[index] as Record<string, unknown> | undefined)?._id);
  const refreshed = () => onRefresh?.();

  const open = async (index: number, edit: boolean, failText: string) => {
    try {
      const document = await useCollectionStore.getState().getDocumentById({ ...target, documentId: idAt(index) });
      setDialog({ kind: "document", document, edit });
    } catch {
      failure(failText);
    }
  };

  const actions = {
    view: (index: number, failText: string = DOCUMENT_ACTION_TEXTS.viewFailed) => void open(index, false, failText),
    edit: (index: number, failText: string = DOCUMENT_ACTION_TEXTS.editFailed) => void open(index, true, failText),
    add: () => setDialog({ kind: "document", document: { _id: null }, edit: true }),
    bulkEdit: async (indices: number[]) => {
      try {
        const store = useCollectionStore.getState();
        const documents = [];
        for (const index of indices) documents.push(await store.getDocumentById({ ...target, documentId: idAt(index) }));
        setDialog({ kind: "bulk", documents });
      } catch {
        failure(DOCUMENT_ACTION_TEXTS.bulkFetchFailed);
      }
    },
    remove: (indices: number[], from: "menu" | "json" = "menu") => {
      if (indices.length === 0) {
        toast({ title: DOCUMENT_ACTION_TEXTS.noneSelected, description: DOCUMENT_ACTION_TEXTS.noneSelectedDescription });
        return;
      }
      setDialog({ kind: "delete", ids: indices.map(idAt), from });
    },
  };

  const confirmDelete = async (ids: string[]) => {
    setDeleting(true);
    try {
      const store = useCollectionStore.getState();
      if (ids.length === 1) {
        await store.deleteDocument({ ...target, documentId: ids[0]! });
        toast({ title: DOCUMENT_ACTION_TEXTS.deleted, description: DOCUMENT_ACTION_TEXTS.deletedDescription });
      } else {
        const { deletedCount } = await store.batchDeleteDocuments({ ...target, documentIds: ids });
        toast({ title: DOCUMENT_ACTION_TEXTS.deletedMany, description: DOCUMENT_ACTION_TEXTS.deletedManyDescription(deletedCount) });
      }
      setDialog(null);
      refreshed();
    } catch (error) {
      failure(ids.length === 1 ? DOCUMENT_ACTION_TEXTS.deleteFailed : DOCUMENT_ACTION_TEXTS.deleteManyFailed, (error as Error).message);
    } finally {
      setDeleting(false);
    }
  };

  const close = () => setDialog(null);
  let element = null;
  if (dialog?.kind === "document") {
    element = (
      <DocumentDialog
        isOpen
        onClose={close}
        data={dialog.document}
        defaultEditMode={dialog.edit}
        connectionId={connectionId}
        database={database}
        collection={collection}
        onEdit={refreshed}
        onDelete={refreshed}
      />
    );
  } else if (dialog?.kind === "bulk") {
    element = <BulkEditDialog isOpen onClose={close} documents={dialog.documents} connectionId={connectionId} database={database} collection={collection} onSuccess={refreshed} />;
  } else if (dialog?.kind === "delete" && (dialog.ids.length === 1 || dialog.from === "menu")) {
    const one = dialog.ids.length === 1;
    const ids = dialog.ids;
    const fromJson = dialog.from === "json";
    element = (
      <ConfirmDialog
        open
        onOpenChange={(isOpen) => !isOpen && close()}
        title={one ? DOCUMENT_ACTION_TEXTS.deleteTitle : DOCUMENT_ACTION_TEXTS.deleteManyTitle}
        description={one ? (fromJson ? DOCUMENT_ACTION_TEXTS.jsonDeleteOne : DOCUMENT_ACTION_TEXTS.deleteOne(collection)) : DOCUMENT_ACTION_TEXTS.deleteMany(ids.length, collection)}
        actionLabel={one ? (fromJson ? DOCUMENT_ACTION_TEXTS.delete : DOCUMENT_ACTION_TEXTS.deleteTitle) : DOCUMENT_ACTION_TEXTS.deleteManyButton(ids.length)}
        busyLabel={DOCUMENT_ACTION_TEXTS.deleting}
        busy={deleting}
        onConfirm={() => void confirmDelete(ids)}
      />
    );
  } else if (dialog?.kind === "delete") {
    const ids = dialog.ids;
    element = (
      <Dialog open onOpenChange={(isOpen) => !isOpen && !deleting && close()}>
        <DialogContent guarded aria-describedby={undefined} data-testid="delete-documents-dialog">
          <DialogHeader>
            <DialogTitle>{DOCUMENT_ACTION_TEXTS.deleteManyButton(ids.length)}</DialogTitle>
          </DialogHeader>
          <p>
            {DOCUMENT_ACTION_TEXTS.idsToDelete} <span>{DOCUMENT_ACTION_TEXTS.selectedCount(ids.length)}</span>
          </p>
          <ol style={{ maxHeight: 240, overflow: "auto" }}>
            {ids.map((id, i) => (
              <li key={i}>
                #{i + 1} <code>{id}</code>
              </li>
            ))}
          </ol>
          {ids.length > LISTED_IDS_BEFORE_HINT ? <p>{DOCUMENT_ACTION_TEXTS.scrollHint(ids.length)}</p> : null}
          <DialogFooter>
            <Button variant="outline" disabled={deleting} onClick={close}>
              Cancel
            </Button>
            <Button variant="destructive" disabled={deleting} onClick={() => void confirmDelete(ids)}>
              {deleting ? DOCUMENT_ACTION_TEXTS.deleting : DOCUMENT_ACTION_TEXTS.deleteManyButton(ids.length)}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    );
  }
  return { actions, element };
}
