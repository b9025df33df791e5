// One way for the share dialogs to send a change and report how it went.
import { describeShareError } from "../api/shareErrors.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";

export interface ShareChange {
  send: () => Promise<unknown>;
  success: string;
  fallback: string;
  setBusy: (busy: boolean) => void;
  setProblem: (problem: string | null) => void;
  /** Closes the dialog and reloads the list. */
  done: () => void;
}

/** Success: its toast and `done`. Failure: the described error in the dialog and as a toast. */
export async function sendShareChange({ send, success, fallback, setBusy, setProblem, done }: ShareChange): Promise<void> {
  setBusy(true);
  setProblem(null);
  try {
    await send();
    toast({ title: success });
    done();
  } catch (error) {
    const described = describeShareError(error, fallback);
    setProblem(described.description);
    toast({ ...described, variant: "destructive" });
  } finally {
    setBusy(false);
  }
}
