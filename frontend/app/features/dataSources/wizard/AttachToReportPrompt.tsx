import { useState } from "react";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { attachAsPrimary, listMyReports, type ReportChoice } from "../../../shared/dataSources/reportAttachment.ts";
import { createReportWithSource, openCreatedReport } from "./attachActions.ts";

export const ATTACH_PROMPT_TEXTS = {
  title: "Data source ready",
  text: (name: string) => `${name} is ready. Attach it to a report now, or keep it in Data Sources.`,
  createChoice: "Create a new report with this data source",
  attachChoice: "Attach to an existing report",
  saveChoice: "Just save the data source",
  loadFailed: "Failed to load reports",
  chooseReport: "Choose report",
  selectReport: "Select a report",
  attachNote: "The data source will be attached as the report\u2019s primary source. Existing primary (if any) is demoted.",
  attach: "Attach as primary",
  attached: "Attached to report",
  attachFailed: "Failed to attach",
  attachFallback: "See py-backend / worker logs",
  newName: "New report name",
  presetName: (name: string) => `Report \u2014 ${name}`,
  createNote:
    "A blank report is created and this data source is attached as its primary. The standalone Builder UI opens in a new tab when the create succeeds.",
  create: "Create & attach",
  created: "Report created",
  createdText: (name: string) => `Attached "${name}" as primary`,
  createFailed: "Failed to create report",
  createFallback: "See worker logs",
  back: "Back",
  close: "Close",
} as const;

export interface AttachToReportPromptProps {
  /** The ready source; null keeps the prompt closed. */
  source: { id: string; name: string } | null;
  onClose: () => void;
}

type Step = "choice" | "attach" | "create";

const messageOr = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export function AttachToReportPrompt({ source, onClose }: AttachToReportPromptProps) {
  const T = ATTACH_PROMPT_TEXTS;
  const [step, setStep] = useState<Step>("choice");
  const [busy, setBusy] = useState(false);
  const [reports, setReports] = useState<ReportChoice[]>([]);
  const [chosen, setChosen] = useState("");
  const [name, setName] = useState(source ? T.presetName(source.name) : "");
  if (!source) return null;

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const openAttach = () =>
    run(async () => {
      try {
        setReports(await listMyReports());
        setChosen("");
        setStep("attach");
      } catch (error) {
        toast({ title: T.loadFailed, description: messageOr(error, T.loadFailed), variant: "destructive" });
        setStep("choice");
      }
    });

  const attach = () =>
    run(async () => {
      try {
        await attachAsPrimary(chosen, source.id);
        toast({ title: T.attached, description: source.name });
        onClose();
      } catch (error) {
        toast({ title: T.attachFailed, description: messageOr(error, T.attachFallback), variant: "destructive" });
      }
    });

  const create = () =>
    run(async () => {
      let reportId: string;
      try {
        reportId = await createReportWithSource(name.trim(), source.id);
      } catch (error) {
        toast({ title: T.createFailed, description: messageOr(error, T.createFallback), variant: "destructive" });
        return;
      }
      toast({ title: T.created, description: T.createdText(source.name) });
      onClose();
      try {
        openCreatedReport(reportId);
      } catch (error) {
        // the report exists and holds the source; only the new browser tab was refused
        toast({ title: messageOr(error, T.createFallback), variant: "destructive" });
      }
    });

  return (
    <Dialog open onOpenChange={(next) => !next && !busy && onClose()}>
      <DialogContent data-testid="attach-to-report-prompt">
        <DialogHeader>
          <DialogTitle>{T.title}</DialogTitle>
          <DialogDescription>{T.text(source.name)}</DialogDescription>
        </DialogHeader>
        {step === "choice" ? (
          <div role="group">
            <Button variant="outline" disabled={busy} onClick={() => setStep("create")}>
              {T.createChoice}
            </Button>
            <Button variant="outline" disabled={busy} onClick={() => void openAttach()}>
              {T.attachChoice}
            </Button>
            <Button variant="ghost" disabled={busy} onClick={onClose}>
              {T.saveChoice}
            </Button>
          </div>
        ) : step === "attach" ? (
          <div>
            <label>
              {T.chooseReport}
              <select value={chosen} disabled={busy} onChange={(e) => setChosen(e.target.value)}>
                <option value="" disabled>
                  {T.selectReport}
                </option>
                {reports.map((report) => (
                  <option key={report._id} value={report._id}>
                    {report.name}
                  </option>
                ))}
              </select>
            </label>
            <p>{T.attachNote}</p>
          </div>
        ) : (
          <div>
            <label>
              {T.newName}
              <Input value={name} disabled={busy} onChange={(e) => setName(e.target.value)} />
            </label>
            <p>{T.createNote}</p>
          </div>
        )}
        <DialogFooter>
          {step !== "choice" ? (
            <Button variant="outline" disabled={busy} onClick={() => setStep("choice")}>
              {T.back}
            </Button>
          ) : null}
          {step === "attach" ? (
            <Button disabled={busy || chosen === ""} onClick={() => void attach()}>
              {T.attach}
            </Button>
          ) : null}
          {step === "create" ? (
            <Button disabled={busy || name.trim() === ""} onClick={() => void create()}>
              {T.create}
            </Button>
          ) : null}
          <Button variant="ghost" disabled={busy} onClick={onClose}>
            {T.close}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
