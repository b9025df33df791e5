import { useState } from "react";
import { useQueryPersistStore } from "../stores/queryPersistStore.ts";
import type { QueryType } from "./savedQueries/savedQueryService.ts";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog.tsx";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { QueryEntryList } from "./QueryEntryList.tsx";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";

export interface LoadQueryDialogProps {
  open: boolean;
  queryType: QueryType;
  connectionId: string | null;
  onChoose: (id: string) => void;
  onClose: () => void;
}

export function LoadQueryDialog({ open, queryType, connectionId, onChoose, onClose }: LoadQueryDialogProps) {
  const { savedQueries, loading, hasNext, error, fetchMoreQueries } = useQueryPersistStore();
  const [deleting, setDeleting] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    if (!deleting) return;
    setBusy(true);
    try {
      await useQueryPersistStore.getState().deleteQuery(deleting);
      await useQueryPersistStore.getState().loadQueries(queryType, connectionId);
      setDeleting(null);
      onClose();
    } catch {
      // the store has toasted the failure
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <Dialog open={open && !deleting} onOpenChange={(next) => !next && onClose()}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{T.loadSavedQuery}</DialogTitle>
            <DialogDescription>{T.selectSaved}</DialogDescription>
          </DialogHeader>
          {error ? <p role="alert">{error}</p> : null}
          <QueryEntryList
            entries={savedQueries.map((q) => ({
              ...q,
              name: q.name,
              badge: q.type,
              time: q.updated_at,
              ...(q.collectionName ? { collection: q.collectionName } : {}),
            }))}
            loading={loading}
            hasNext={hasNext}
            endText={T.endOfSaved}
            empty={
              <>
                <p>{T.noSaved}</p>
                <p>{T.noSavedHint}</p>
              </>
            }
            deleteLabel={T.deleteSaved}
            onChoose={onChoose}
            onDelete={setDeleting}
            onMore={() => void fetchMoreQueries()}
          />
        </DialogContent>
      </Dialog>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(next) => !next && setDeleting(null)}
        title={T.deleteQuery}
        description={
          <>
            <strong>{T.absolutelySure}</strong> {T.deleteSavedWarning}
          </>
        }
        actionLabel={T.delete}
        busyLabel={T.deleting}
        busy={busy}
        onConfirm={() => void remove()}
      />
    </>
  );
}
