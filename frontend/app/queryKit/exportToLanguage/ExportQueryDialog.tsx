// "Export Code": the export form in a dialog, copying through the clipboard with a toast.
import { useCallback } from "react";
import type { ExportInput, OutputLanguage } from "../driverCode/index.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { Dialog, DialogContent, DialogDescription, DialogDismissButton, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { ExportToLanguageForm } from "./ExportToLanguageForm.tsx";

export const EXPORT_DIALOG_TEXTS = {
  title: "Export Query to Language",
  description: "Generated code for your current query. Select a language and options.",
  copied: (language: string) => `Copied ${language} code to clipboard!`,
  copyFailed: "Failed to copy code",
  exportError: (message: string) => `Export Error: ${message}`,
} as const;

export interface ExportQueryDialogProps {
  isOpen: boolean;
  onClose: () => void;
  inputExpression: ExportInput;
  uri: string;
  namespace: string;
}

export default function ExportQueryDialog({ isOpen, onClose, inputExpression, uri, namespace }: ExportQueryDialogProps) {
  const copy = useCallback(async (language: OutputLanguage, code: string) => {
    try {
      await navigator.clipboard.writeText(code);
      toast({ title: EXPORT_DIALOG_TEXTS.copied(language) });
    } catch {
      toast({ title: EXPORT_DIALOG_TEXTS.copyFailed, variant: "destructive" });
    }
  }, []);
  const reportError = useCallback((message: string) => {
    toast({ title: EXPORT_DIALOG_TEXTS.exportError(message), variant: "destructive" });
  }, []);

  return (
    <Dialog open={isOpen} onOpenChange={(open) => (open ? undefined : onClose())}>
      <DialogContent data-testid="export-query-dialog" style={{ maxWidth: "min(900px, 95vw)" }}>
        <DialogHeader>
          <DialogTitle>{EXPORT_DIALOG_TEXTS.title}</DialogTitle>
          <DialogDescription>{EXPORT_DIALOG_TEXTS.description}</DialogDescription>
          <DialogDismissButton />
        </DialogHeader>
        {isOpen ? (
          <ExportToLanguageForm
            inputExpression={inputExpression}
            uri={uri}
            namespace={namespace}
            onClose={onClose}
            onCopy={(language, code) => void copy(language, code)}
            onError={reportError}
            protectConnectionStrings
            hideInputSection
          />
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
