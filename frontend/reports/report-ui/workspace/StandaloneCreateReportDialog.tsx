import { useState, type ReactNode } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from "../../../app/shared/ui/Dialog.tsx";
import { Input } from "../../../app/shared/ui/Input.tsx";
import { Textarea } from "../../../app/shared/ui/Textarea.tsx";
import { messageOf } from "./workspaceModel.ts";

export const CREATE_REPORT_TEXTS = {
  title: "Create a report",
  description: "Start from a blank canvas. Attach a data source now or later.",
  name: "Report name",
  namePlaceholder: "e.g. Weekly active doctors",
  details: "Description (optional)",
  detailsPlaceholder: "What is this report about?",
  source: "Initial data source (optional)",
  change: "Change",
  remove: "Remove",
  choose: "+ Choose a data source",
  submit: "Create report",
  creating: "Creating…",
  failed: "Failed to create report",
  cancel: "Cancel",
} as const;

export interface ChosenSource {
  id: string;
  name?: string | undefined;
}

export interface StandaloneCreateReportDialogProps {
  open: boolean;
  onClose: () => void;
  onCreate: (input: { name: string; description?: string; dataSourceId?: string | null }) => Promise<unknown>;
  /** The data source picker, restricted to ready sources; none hides the choice. */
  renderPicker?: ((onPick: (source: ChosenSource) => void, onClose: () => void) => ReactNode) | undefined;
}

export function StandaloneCreateReportDialog({ open, onClose, onCreate, renderPicker }: StandaloneCreateReportDialogProps) {
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [source, setSource] = useState<ChosenSource | null>(null);
  const [picking, setPicking] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const close = () => {
    if (running) return;
    setName("");
    setDescription("");
    setSource(null);
    setError(null);
    onClose();
  };

  const submit = async () => {
    if (running || !name.trim()) return;
    setRunning(true);
    setError(null);
    try {
      await onCreate({ name: name.trim(), ...(description.trim() ? { description: description.trim() } : {}), dataSourceId: source?.id ?? null });
      setRunning(false);
      setName("");
      setDescription("");
      setSource(null);
      onClose();
    } catch (failure) {
      setRunning(false);
      setError(messageOf(failure) || CREATE_REPORT_TEXTS.failed);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent data-testid="standalone-create-report-dialog" onEscapeKeyDown={(event) => running && event.preventDefault()} onPointerDownOutside={(event) => running && event.preventDefault()}>
        <DialogTitle>{CREATE_REPORT_TEXTS.title}</DialogTitle>
        <DialogDescription>{CREATE_REPORT_TEXTS.description}</DialogDescription>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <label htmlFor="standalone-create-report-name">{CREATE_REPORT_TEXTS.name}</label>
          <Input
            id="standalone-create-report-name"
            data-testid="standalone-create-report-name"
            autoFocus
            maxLength={200}
            placeholder={CREATE_REPORT_TEXTS.namePlaceholder}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <label htmlFor="standalone-create-report-description">{CREATE_REPORT_TEXTS.details}</label>
          <Textarea
            id="standalone-create-report-description"
            maxLength={2000}
            placeholder={CREATE_REPORT_TEXTS.detailsPlaceholder}
            value={description}
            onChange={(event) => setDescription(event.target.value)}
          />
          {renderPicker ? (
            <div>
              <span>{CREATE_REPORT_TEXTS.source}</span>
              {source ? (
                <>
                  <strong>{source.name ?? source.id}</strong>
                  <Button type="button" variant="link" onClick={() => setPicking(true)}>{CREATE_REPORT_TEXTS.change}</Button>
                  <Button type="button" variant="link" onClick={() => setSource(null)}>{CREATE_REPORT_TEXTS.remove}</Button>
                </>
              ) : (
                <Button type="button" variant="outline" data-testid="standalone-create-report-pick-ds" onClick={() => setPicking(true)}>
                  {CREATE_REPORT_TEXTS.choose}
                </Button>
              )}
            </div>
          ) : null}
          {error ? <p role="alert">{error}</p> : null}
          <DialogFooter>
            <Button type="button" variant="outline" disabled={running} onClick={close}>{CREATE_REPORT_TEXTS.cancel}</Button>
            <Button type="submit" data-testid="standalone-create-report-submit" disabled={running || !name.trim()}>
              {running ? CREATE_REPORT_TEXTS.creating : CREATE_REPORT_TEXTS.submit}
            </Button>
          </DialogFooter>
        </form>
        {picking && renderPicker
          ? renderPicker(
              (picked) => {
                setSource(picked);
                setPicking(false);
              },
              () => setPicking(false),
            )
          : null}
      </DialogContent>
    </Dialog>
  );
}
