import { useState } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { Dialog, DialogClose, DialogContent, DialogTitle } from "../../../app/shared/ui/Dialog.tsx";
import { SuggestionsPanel, type SuggestionsPanelProps } from "./SuggestionsPanel.tsx";

export const AI_SUGGESTIONS_TEXTS = {
  button: "AI Suggestions",
  title: "AI Suggestions",
  enabledTitle: "Get AI-powered chart and table suggestions",
  noSource: "Attach a data source first",
  close: "Close",
} as const;

/** The toolbar's "AI Suggestions": an overlay with the suggestions panel that closes once a suggestion is added. */
export function AiSuggestionsButton({ disabled = false, ...panel }: Omit<SuggestionsPanelProps, "onAdded"> & { disabled?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="outline" disabled={disabled} title={disabled ? AI_SUGGESTIONS_TEXTS.noSource : AI_SUGGESTIONS_TEXTS.enabledTitle} onClick={() => setOpen(true)}>
        {AI_SUGGESTIONS_TEXTS.button}
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent className="rb-settings rb-suggestions-overlay" aria-describedby={undefined}>
          <div className="rb-suggestions-overlay__head">
            <DialogTitle>{AI_SUGGESTIONS_TEXTS.title}</DialogTitle>
            <DialogClose asChild>
              <Button variant="outline">{AI_SUGGESTIONS_TEXTS.close}</Button>
            </DialogClose>
          </div>
          <SuggestionsPanel {...panel} onAdded={() => setOpen(false)} />
        </DialogContent>
      </Dialog>
    </>
  );
}
