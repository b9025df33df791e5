import { useEffect } from "react";
import { useStore } from "zustand";
import { dismiss, releaseDialogToasts, toastStore } from "../toast/toastCenter.ts";
import { CloseIcon } from "./icons.tsx";

export const DISMISS_MESSAGE = "Dismiss message";

/** The messages raised for one dialog, listed inside it; seen ones go with the dialog. */
export function DialogMessages({ dialogId }: { dialogId: string }) {
  useEffect(() => () => releaseDialogToasts(dialogId), [dialogId]);
  const toasts = useStore(toastStore, (s) => s.toasts);
  const mine = toasts.filter((t) => t.dialogId === dialogId && t.open);
  if (mine.length === 0) return null;
  return (
    <div className="tw-dialog__messages">
      {mine.map((t) => (
        <div
          key={t.id}
          role={t.variant === "destructive" ? "alert" : "status"}
          className={t.variant === "destructive" ? "tw-message tw-message--destructive" : "tw-message"}
        >
          <div className="tw-message__text">
            {t.title ? <div className="tw-message__title">{t.title}</div> : null}
            {t.description ? <div className="tw-message__description">{t.description}</div> : null}
          </div>
          {t.action}
          <button type="button" className="tw-message__dismiss" aria-label={DISMISS_MESSAGE} onClick={() => dismiss(t.id)}>
            <CloseIcon />
          </button>
        </div>
      ))}
    </div>
  );
}
