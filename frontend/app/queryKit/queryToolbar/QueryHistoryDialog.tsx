import { useState } from "react";
import { mongoServiceClient } from "../../shared/localBackend/index.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { useQueryHistoryStore } from "../stores/queryHistoryStore.ts";
import type { QueryType } from "./savedQueries/savedQueryService.ts";
import { Badge } from "../../shared/ui/Badge.tsx";
import { Button } from "../../shared/ui/Button.tsx";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog.tsx";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { QueryEntryList } from "./QueryEntryList.tsx";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";

export interface QueryHistoryDialogProps {
  open: boolean;
  connectionId: string;
  queryType: QueryType;
  onChoose: (id: string) => void;
  onClose: () => void;
}

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : T.operationFailed);

export function QueryHistoryDialog({ open, connectionId, queryType, onChoose, onClose }: QueryHistoryDialogProps) {
  const { history, isLoading, hasNext, error, totalCount, fetchMoreHistory } = useQueryHistoryStore();
  const [confirm, setConfirm] = useState<{ kind: "one"; id: string } | { kind: "all" } | null>(null);
  const [busy, setBusy] = useState(false);
  const perform = async () => {
    if (!confirm) return;
    setBusy(true);
    try {
      if (confirm.kind === "one") {
        await mongoServiceClient.removeQuery(confirm.id);
        toast({ title: T.success, description: T.removed });
        await useQueryHistoryStore.getState().fetchHistory(connectionId, queryType);
      } else {
        await useQueryHistoryStore.getState().clearHistory(connectionId);
        toast({ title: T.success, description: T.cleared });
      }
      setConfirm(null);
    } catch (failure) {
      toast({ title: T.error, description: messageOf(failure), variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };
  const count = typeof totalCount === "number" ? `${history.length} of ${totalCount}` : `${history.length} queries`;
  return (
    <>
      <Dialog open={open && !confirm} onOpenChange={(next) => !next && onClose()}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>
              {T.queryHistory} <Badge variant="secondary">{count}</Badge>
            </DialogTitle>
            <DialogDescription>
              {T.viewRecent} · {T.selectHistory}
            </DialogDescription>
          </DialogHeader>
          <Button variant="outline" disabled={history.length === 0} onClick={() => setConfirm({ kind: "all" })}>
            {T.clearHistory}
          </Button>
          {error ? (
            <p role="alert">{T.historyError + error}</p>
          ) : (
            <QueryEntryList
              entries={history.map((entry) => ({
                ...entry,
                name: entry.name || T.unnamed,
                badge: entry.operation_type ?? "",
                time: entry.timestamp,
              }))}
              loading={isLoading}
              hasNext={hasNext}
              endText={T.endOfHistory}
              empty={
                <>
                  <p>{T.noHistory}</p>
                  <p>{T.noHistoryHint}</p>
                </>
              }
              deleteLabel={T.deleteHistory}
              onChoose={onChoose}
              onDelete={(id) => setConfirm({ kind: "one", id })}
              onMore={() => void fetchMoreHistory()}
            />
          )}
        </DialogContent>
      </Dialog>
      <ConfirmDialog
        open={confirm !== null}
        onOpenChange={(next) => !next && setConfirm(null)}
        title={confirm?.kind === "all" ? T.clearHistory : T.deleteQuery}
        description={
          confirm?.kind === "all" ? (
            <>
              {T.confirmClear} {T.clearWarning}
            </>
          ) : (
            <>
              {T.confirmDeleteOne} <strong>{T.absolutelySure}</strong> {T.deleteHistoryWarning}
            </>
          )
        }
        actionLabel={confirm?.kind === "all" ? T.clearHistory : T.delete}
        busyLabel={confirm?.kind === "all" ? T.clearing : T.deleting}
        busy={busy}
        onConfirm={() => void perform()}
      />
    </>
  );
}
