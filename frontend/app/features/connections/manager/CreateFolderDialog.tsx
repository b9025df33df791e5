import { useState } from "react";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useFolderStore } from "../../../state/folderStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import * as T from "./connectionManagerTexts.ts";

export function CreateFolderDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [name, setName] = useState("");
  const [creating, setCreating] = useState(false);
  const create = async () => {
    if (name.trim() === "") {
      toast({ title: T.ERROR, description: T.FOLDER_NAME_EMPTY, variant: "destructive" });
      return;
    }
    setCreating(true);
    try {
      await useFolderStore.getState().createFolder(name);
      toast({ title: T.SUCCESS, description: T.FOLDER_CREATED });
      setName("");
      onClose();
    } catch {
      toast({ title: T.ERROR, description: T.FOLDER_CREATE_FAILED, variant: "destructive" });
    } finally {
      setCreating(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={(next) => !next && !creating && onClose()}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{T.CREATE_NEW_FOLDER}</DialogTitle>
        </DialogHeader>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void create();
          }}
        >
          <Label htmlFor="new-folder-name">{T.FOLDER_NAME}</Label>
          <Input id="new-folder-name" placeholder={T.FOLDER_NAME_PLACEHOLDER} value={name} autoComplete="off" onChange={(event) => setName(event.target.value)} />
          <DialogFooter>
            <Button type="button" variant="outline" disabled={creating} onClick={onClose}>
              {T.CANCEL}
            </Button>
            <Button type="submit" disabled={creating}>
              {creating ? T.CREATING : T.CREATE}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
