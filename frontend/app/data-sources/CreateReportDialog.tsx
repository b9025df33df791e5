import { useEffect, useState } from "react";
import { Button } from "../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../shared/ui/Dialog.tsx";
import { Input } from "../shared/ui/Input.tsx";
import { Textarea } from "../shared/ui/Textarea.tsx";
import { openReportsTab } from "../state/workspaceTools.ts";
import { navigate } from "../shared/routing/router.ts";
import { toast } from "../shared/toast/toastCenter.ts";
import { createBlankReport, dataSourceService, type DataSourceRecord } from "../shared/dataSources/dataSourceService.ts";

export const CREATE_REPORT_TEXTS = {
  title: "Create a report",
  text: "Start from a blank canvas. Optionally attach an existing data source as the report\u2019s primary; you can always attach more later.",
  name: "Report name",
  namePlaceholder: "e.g. Weekly active doctors",
  description: "Description (optional)",
  descriptionPlaceholder: "What is this report about?",
  addSource: "+ Attach an initial data source",
  picker: "Initial data source",
  skip: "Skip \u2014 start blank",
  loading: "Loading data sources…",
  none: "No data sources yet. You can create the report blank and attach one later.",
  notReady: (status: string) => `Data source is ${status}; only ready sources can be attached`,
  submit: "Create report",
  created: "Report created",
  ready: (name: string) => `\u201c${name}\u201d is ready to build.`,
  failed: "Failed to create report",
  tryAgain: "Please try again.",
} as const;

export interface CreateReportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  initialSource?: DataSourceRecord | null;
}

export function CreateReportDialog({ open, onOpenChange, initialSource = null }: CreateReportDialogProps) {
  // The page mounts a fresh dialog for each opening, so every opening starts from these.
  const [name, setName] = useState(initialSource ? `Report \u2014 ${initialSource.name}` : "");
  const [description, setDescription] = useState("");
  const [chosen, setSelected] = useState<string | null>(initialSource?.id ?? null);
  const [picking, setPicking] = useState(initialSource !== null);
  const [sources, setSources] = useState<DataSourceRecord[] | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open || !picking || sources !== null) return;
    let current = true;
    dataSourceService.list({ limit: 100 }).then(
      (list) => current && setSources(list.data_sources),
      () => current && setSources([]),
    );
    return () => {
      current = false;
    };
  }, [open, picking, sources]);

  // A preselected source that the loaded list does not show as ready is dropped.
  const selected = sources && chosen && !sources.some((s) => s.id === chosen && s.status === "ready") ? null : chosen;

  const known = sources ?? (initialSource ? [initialSource] : []);
  const selectedReady = selected === null || known.some((s) => s.id === selected && s.status === "ready");
  const submit = async () => {
    setBusy(true);
    try {
      const reportId = await createBlankReport(name.trim(), description.trim(), selected);
      openReportsTab({ reportId });
      toast({ title: CREATE_REPORT_TEXTS.created, description: CREATE_REPORT_TEXTS.ready(name.trim()) });
      onOpenChange(false);
      navigate("/dashboard");
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : CREATE_REPORT_TEXTS.tryAgain;
      toast({ title: CREATE_REPORT_TEXTS.failed, description: message, variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !busy && onOpenChange(next)}>
      <DialogContent data-testid="create-report-dialog">
        <DialogHeader>
          <DialogTitle>{CREATE_REPORT_TEXTS.title}</DialogTitle>
          <DialogDescription>{CREATE_REPORT_TEXTS.text}</DialogDescription>
        </DialogHeader>
        <label>
          {CREATE_REPORT_TEXTS.name}
          <Input autoFocus value={name} maxLength={200} placeholder={CREATE_REPORT_TEXTS.namePlaceholder} onChange={(e) => setName(e.target.value)} />
        </label>
        <label>
          {CREATE_REPORT_TEXTS.description}
          <Textarea
            value={description}
            maxLength={2000}
            placeholder={CREATE_REPORT_TEXTS.descriptionPlaceholder}
            onChange={(e) => setDescription(e.target.value)}
          />
        </label>
        {picking ? (
          <div data-testid="create-report-ds-picker" role="group" aria-label={CREATE_REPORT_TEXTS.picker}>
            <Button
              variant="ghost"
              data-testid="create-report-skip-ds"
              onClick={() => {
                setPicking(false);
                setSelected(null);
              }}
            >
              {CREATE_REPORT_TEXTS.skip}
            </Button>
            {sources === null ? <p>{CREATE_REPORT_TEXTS.loading}</p> : sources.length === 0 ? <p>{CREATE_REPORT_TEXTS.none}</p> : null}
            {(sources ?? []).map((source) => (
              <Button
                key={source.id}
                variant={selected === source.id ? "default" : "outline"}
                data-testid={`create-report-ds-option-${source.id}`}
                disabled={source.status !== "ready"}
                title={source.status !== "ready" ? CREATE_REPORT_TEXTS.notReady(source.status) : undefined}
                onClick={() => setSelected(selected === source.id ? null : source.id)}
              >
                {source.name} {source.status} {selected === source.id ? "selected" : ""}
              </Button>
            ))}
          </div>
        ) : (
          <Button variant="link" data-testid="create-report-add-ds" onClick={() => setPicking(true)}>
            {CREATE_REPORT_TEXTS.addSource}
          </Button>
        )}
        <DialogFooter>
          <Button data-testid="create-report-submit" disabled={busy || name.trim() === "" || !selectedReady} onClick={() => void submit()}>
            {CREATE_REPORT_TEXTS.submit}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
