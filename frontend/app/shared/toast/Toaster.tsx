import { Toast as ToastPrimitive } from "radix-ui";
import { useToast, isActivityMode } from "./toastCenter.ts";
import { cn } from "../ui/cn.ts";
import { CloseIcon } from "../ui/icons.tsx";

export const DISMISS_NOTIFICATION = "Dismiss notification";

/** The viewport of the toasts that belong to no dialog, outside the workspace. */
export function Toaster() {
  const { toasts } = useToast();
  const shown = isActivityMode() ? [] : toasts.filter((t) => t.dialogId === undefined);
  return (
    <ToastPrimitive.Provider>
      {shown.map((t) => (
        <ToastPrimitive.Root
          key={t.id}
          open={t.open}
          {...(t.duration !== undefined ? { duration: t.duration } : {})}
          onOpenChange={t.onOpenChange}
          className={cn("tw-toast", t.variant === "destructive" && "tw-toast--destructive")}
        >
          <div className="tw-toast__text">
            {t.title ? <ToastPrimitive.Title className="tw-toast__title">{t.title}</ToastPrimitive.Title> : null}
            {t.description ? (
              <ToastPrimitive.Description className="tw-toast__description">{t.description}</ToastPrimitive.Description>
            ) : null}
          </div>
          {t.action}
          <ToastPrimitive.Close className="tw-toast__close" aria-label={DISMISS_NOTIFICATION}>
            <CloseIcon />
          </ToastPrimitive.Close>
        </ToastPrimitive.Root>
      ))}
      <ToastPrimitive.Viewport className="tw-toast__viewport" />
    </ToastPrimitive.Provider>
  );
}
