import { useState } from "react";
import { describeShareError } from "../api/shareErrors.ts";
import type { TeamRole } from "../api/teamServices.ts";
import { useRoleStore } from "../stores/roleStore.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { ROLE_TEXTS as T } from "./teamTexts.ts";

/** "Delete Role": open while `role` is set; a failure stays in the dialog. */
export function DeleteRoleDialog({ role, onClose }: { role: TeamRole | null; onClose: () => void }) {
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const close = () => {
    setProblem(null);
    onClose();
  };

  const confirm = async () => {
    if (!role) return;
    setBusy(true);
    try {
      await useRoleStore.getState().deleteRole(role.id);
      useRoleStore.getState().selectRole(null);
      close();
    } catch (failure) {
      setProblem(describeShareError(failure, T.deleteFailed).description);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={role !== null} onOpenChange={(open) => (!open && !busy ? close() : undefined)}>
      <DialogContent guarded={busy}>
        <DialogHeader>
          <DialogTitle>{T.deleteTitle}</DialogTitle>
          <DialogDescription>
            Are you sure you want to delete the &quot;{role?.name}&quot; role? This action cannot be undone.
          </DialogDescription>
        </DialogHeader>
        {problem ? <Alert variant="destructive">{problem}</Alert> : null}
        <DialogFooter>
          <Button variant="outline" onClick={close} disabled={busy}>
            {T.cancel}
          </Button>
          <Button variant="destructive" onClick={() => void confirm()} disabled={busy}>
            {busy ? T.deleting : T.delete}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
