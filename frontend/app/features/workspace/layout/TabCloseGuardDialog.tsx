import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog.tsx";
import { REPORT_DISCARD_TEXTS } from "../../../shared/ui/discardTexts.ts";
import { useTabCloseGuard } from "../../../state/tabCloseGuard.ts";

/** The question before a tab with unsaved work closes; only report tabs carry such work. */
export function TabCloseGuardDialog() {
  const asking = useTabCloseGuard((s) => s.asking);
  const answer = useTabCloseGuard((s) => s.answer);
  return (
    <ConfirmDialog
      open={asking !== null}
      onOpenChange={(open) => !open && answer(false)}
      title={REPORT_DISCARD_TEXTS.title}
      description={REPORT_DISCARD_TEXTS.leave}
      cancelLabel={REPORT_DISCARD_TEXTS.keepEditing}
      actionLabel={REPORT_DISCARD_TEXTS.discard}
      onConfirm={() => answer(true)}
    />
  );
}
