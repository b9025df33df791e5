import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog.tsx";
import { confirmationText, runConfirmation, type Confirmation, type ConfirmationRefresh } from "./confirmations.ts";

export function ExplorerConfirmDialog({
  confirmation,
  onClose,
  refresh,
}: {
  confirmation: Confirmation | null;
  onClose: () => void;
  refresh: ConfirmationRefresh;
}) {
  if (!confirmation) return null;
  const text = confirmationText(confirmation);
  return (
    <ConfirmDialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={text.title}
      description={text.description}
      actionLabel={text.action}
      onConfirm={() => {
        onClose();
        void runConfirmation(confirmation, refresh);
      }}
    />
  );
}
