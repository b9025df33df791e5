import { Button } from "./Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "./Dialog.tsx";

export const QUERY_FAILED = "Query Failed";
export const QUERY_FAILED_FALLBACK = "The query could not be completed. Review the query and try again.";
const FULL_ERROR_MARKER = ", full error:";

// The backend appends the driver's whole error document after the marker; the
// sentence before it is what the user needs, the rest stays one click away.
export function splitQueryError(message: string | null): { summary: string; details: string | null } {
  const text = message ?? "";
  const cut = text.indexOf(FULL_ERROR_MARKER);
  const summary = (cut === -1 ? text : text.slice(0, cut)).trim();
  return { summary: summary === "" ? QUERY_FAILED_FALLBACK : summary, details: cut === -1 ? null : text };
}

export function QueryErrorDialog({ open, message, onClose }: { open: boolean; message: string | null; onClose: () => void }) {
  const { summary, details } = splitQueryError(message);
  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : onClose())}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{QUERY_FAILED}</DialogTitle>
        </DialogHeader>
        <p data-testid="query-error-message" style={{ whiteSpace: "pre-wrap" }}>
          {summary}
        </p>
        {details !== null && (
          <details data-testid="query-error-details">
            <summary>Details</summary>
            <pre style={{ whiteSpace: "pre-wrap", wordBreak: "break-word", maxHeight: "16rem", overflow: "auto" }}>{details}</pre>
          </details>
        )}
        <DialogFooter>
          <Button onClick={onClose}>Close</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
