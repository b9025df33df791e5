import { Button } from "../../../shared/ui/Button.tsx";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
} from "../../../shared/ui/Dialog.tsx";
import {
  scopeChoices,
  scopeNote,
  type ExportScope,
  type ScopeInputs,
} from "./exportQuery.ts";
import { EXPORT_TEXTS as T } from "./exportTexts.ts";

export interface ExportScopeDialogProps {
  open: boolean;
  inputs: ScopeInputs;
  onChoose: (scope: ExportScope) => void;
  onClose: () => void;
}

export function ExportScopeDialog({
  open,
  inputs,
  onChoose,
  onClose,
}: ExportScopeDialogProps) {
  const note = scopeNote(inputs);
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent guarded aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{T.scopeTitle}</DialogTitle>
          <DialogDescription>{T.scopeDescription}</DialogDescription>
        </DialogHeader>
        <h3>{T.scopeHeading}</h3>
        <section aria-label={T.scopeSection}>
          <h4>{T.scopeSection}</h4>
          {note ? <p className="tw-export__note">{note}</p> : null}
          {scopeChoices(inputs).map((choice) => (
            <button
              key={choice.scope}
              type="button"
              className="tw-export__scope"
              disabled={choice.disabled}
              onClick={() => onChoose(choice.scope)}
            >
              <strong>{choice.title}</strong>
              <span>{choice.description}</span>
              {choice.note ? <em>{choice.note}</em> : null}
            </button>
          ))}
        </section>
        <Button variant="outline" onClick={onClose}>
          {T.cancel}
        </Button>
      </DialogContent>
    </Dialog>
  );
}
