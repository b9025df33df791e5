import { Button } from "../../../app/shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from "../../../app/shared/ui/Dialog.tsx";
import type { QuestionKind } from "./reportWorkspaceStore.ts";
import { WORKSPACE_TEXTS as TEXTS } from "./workspaceModel.ts";

/** The one "Discard unsaved changes?" question; closing it any other way keeps editing. */
export function DiscardChangesDialog({ question, onAnswer }: { question: QuestionKind | null; onAnswer: (discard: boolean) => void }) {
  return (
    <Dialog open={question !== null} onOpenChange={(open) => !open && onAnswer(false)}>
      <DialogContent data-testid="discard-changes-dialog">
        <DialogTitle>{TEXTS.discardTitle}</DialogTitle>
        <DialogDescription>{question === "leave" ? TEXTS.discardLeave : TEXTS.discardSwitch}</DialogDescription>
        <DialogFooter>
          <Button variant="outline" onClick={() => onAnswer(false)}>
            {TEXTS.keepEditing}
          </Button>
          <Button variant="destructive" onClick={() => onAnswer(true)}>
            {TEXTS.discardConfirm}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
