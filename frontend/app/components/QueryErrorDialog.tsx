import { Button } from "./ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "./ui/Dialog.tsx";

export const QUERY_FAILED = "Query Failed";

export function QueryErrorDialog({ open, message, onClose }: { open: boolean; message: string | null; onClose: () => void }) {
  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : onClose())}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{QUERY_FAILED}</DialogTitle>
        </DialogHeader>
        <p data-testid="query-error-message" style={{ whiteSpace: "pre-wrap" }}>
          {message}
        </p>
        <DialogFooter>
          <Button onClick={onClose}>Close</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
