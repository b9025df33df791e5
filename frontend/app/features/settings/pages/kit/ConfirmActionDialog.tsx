import { useId, useState, type ReactNode } from "react";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../../shared/ui/Dialog.tsx";
import { Input } from "../../../../shared/ui/Input.tsx";
import { ReauthCancelledError } from "../../account/api/reauth.ts";
import { settingsErrorText } from "./errorText.ts";

export const CONFIRM_FALLBACK = "Something went wrong. Try again.";

export interface ConfirmActionDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description: ReactNode;
  details?: ReactNode;
  confirmLabel: string;
  pendingLabel: string;
  destructive?: boolean;
  confirmationText?: string;
  action: () => Promise<unknown>;
}

export function ConfirmActionDialog(props: ConfirmActionDialogProps) {
  const [typed, setTyped] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const fieldId = useId();
  const hintId = useId();
  const confirmed = props.confirmationText === undefined || typed.trim() === props.confirmationText;

  const close = (open: boolean) => {
    if (running) return;
    if (!open) {
      setTyped("");
      setError(null);
    }
    props.onOpenChange(open);
  };

  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      await props.action();
      setRunning(false);
      close(false);
    } catch (failure) {
      setRunning(false);
      if (!(failure instanceof ReauthCancelledError)) setError(settingsErrorText(failure, CONFIRM_FALLBACK));
    }
  };

  return (
    <Dialog open={props.open} onOpenChange={close}>
      <DialogContent guarded={props.destructive || running} role="alertdialog" onEscapeKeyDown={(event) => running && event.preventDefault()}>
        <DialogHeader>
          <DialogTitle>{props.title}</DialogTitle>
          <DialogDescription>{props.description}</DialogDescription>
        </DialogHeader>
        {props.details}
        {props.confirmationText !== undefined ? (
          <div className="tw-confirm__field">
            <label htmlFor={fieldId}>{`Type ${props.confirmationText} to confirm`}</label>
            <Input id={fieldId} value={typed} aria-describedby={hintId} autoComplete="off" onChange={(event) => setTyped(event.target.value)} />
            <span id={hintId} className="tw-sr-only">{`The confirm button is enabled after you type ${props.confirmationText}.`}</span>
          </div>
        ) : null}
        {error ? (
          <p role="alert" className="tw-field-error">
            {error}
          </p>
        ) : null}
        <DialogFooter>
          <Button variant="outline" disabled={running} onClick={() => close(false)}>
            Cancel
          </Button>
          <Button variant={props.destructive ? "destructive" : "default"} disabled={running || !confirmed} onClick={() => void run()}>
            {running ? props.pendingLabel : props.confirmLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
