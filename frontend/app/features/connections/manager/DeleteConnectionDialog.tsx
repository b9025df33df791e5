import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";

export const DELETE_CONNECTION_TITLE = "Delete Connection";
export const DELETE_CONNECTION_MESSAGE = "Are you sure you want to delete this connection? This action cannot be undone.";
export const DELETING_TEXT = "Deleting...";

export interface DeleteConnectionDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  isLoading?: boolean;
  title?: string;
  message?: string;
  confirmText?: string;
  cancelText?: string;
}

export function DeleteConnectionDialog({
  isOpen,
  onClose,
  onConfirm,
  isLoading = false,
  title = DELETE_CONNECTION_TITLE,
  message = DELETE_CONNECTION_MESSAGE,
  confirmText = "Confirm",
  cancelText = "Cancel",
}: DeleteConnectionDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && !isLoading && onClose()}>
      <DialogContent guarded>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{message}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button type="button" variant="outline" disabled={isLoading} onClick={onClose}>
            {cancelText}
          </Button>
          <Button type="button" variant="destructive" disabled={isLoading} onClick={onConfirm}>
            {isLoading ? (
              <>
                <Spinner size="xs" variant="white" /> {DELETING_TEXT}
              </>
            ) : (
              confirmText
            )}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
