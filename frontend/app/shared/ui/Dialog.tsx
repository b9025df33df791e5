import { useId, type ComponentProps, type HTMLAttributes } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { DIALOG_ID_ATTRIBUTE, noteDialogAct } from "../toast/toastCenter.ts";
import { cn } from "./cn.ts";
import { DialogMessages } from "./DialogMessages.tsx";
import { CloseIcon } from "./icons.tsx";

export const CLOSE_DIALOG = "Close dialog";

export const Dialog = DialogPrimitive.Root;
export const DialogTrigger = DialogPrimitive.Trigger;
export const DialogClose = DialogPrimitive.Close;

export interface DialogContentProps extends ComponentProps<typeof DialogPrimitive.Content> {
  /** Destructive and multi-step dialogs refuse Escape and clicks outside. */
  guarded?: boolean;
}

export function DialogContent({
  className,
  children,
  guarded = false,
  onEscapeKeyDown,
  onInteractOutside,
  onKeyDownCapture,
  onPointerDownCapture,
  ...props
}: DialogContentProps) {
  const dialogId = useId();
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className="tw-dialog__overlay" />
      <DialogPrimitive.Content
        {...{ [DIALOG_ID_ATTRIBUTE]: dialogId }}
        className={cn("tw-dialog", className)}
        onEscapeKeyDown={(e) => {
          noteDialogAct(dialogId);
          if (guarded) e.preventDefault();
          onEscapeKeyDown?.(e);
        }}
        onInteractOutside={(e) => {
          noteDialogAct(dialogId);
          if (guarded) e.preventDefault();
          onInteractOutside?.(e);
        }}
        onKeyDownCapture={(e) => {
          noteDialogAct(dialogId);
          onKeyDownCapture?.(e);
        }}
        onPointerDownCapture={(e) => {
          noteDialogAct(dialogId);
          onPointerDownCapture?.(e);
        }}
        {...props}
      >
        {children}
        <DialogMessages dialogId={dialogId} />
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}

export function DialogDismissButton({ className }: { className?: string }) {
  return (
    <DialogPrimitive.Close className={cn("tw-dialog__close", className)} aria-label={CLOSE_DIALOG}>
      <CloseIcon />
    </DialogPrimitive.Close>
  );
}

export function DialogHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("tw-dialog__header", className)} {...props} />;
}

export function DialogFooter({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("tw-dialog__footer", className)} {...props} />;
}

export function DialogTitle({ className, ...props }: ComponentProps<typeof DialogPrimitive.Title>) {
  return <DialogPrimitive.Title className={cn("tw-dialog__title", className)} {...props} />;
}

export function DialogDescription({ className, ...props }: ComponentProps<typeof DialogPrimitive.Description>) {
  return <DialogPrimitive.Description className={cn("tw-dialog__description", className)} {...props} />;
}
