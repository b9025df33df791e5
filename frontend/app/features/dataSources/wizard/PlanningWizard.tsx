import { useEffect, useMemo, useRef, useState } from "react";
import "./planningWizard.css";
import { Button } from "../../../shared/ui/Button.tsx";
import { Checkbox } from "../../../shared/ui/Checkbox.tsx";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import { Progress } from "../../../shared/ui/Progress.tsx";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../../shared/ui/Select.tsx";
import { Textarea } from "../../../shared/ui/Textarea.tsx";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { FieldProfiler } from "../../../shared/reportPlans/fieldProfiler.ts";
import { FIELD_TYPES, parquetType, typeLabel, type FieldType } from "../../../shared/reportPlans/planTypes.ts";
import { reportPlanService, type PlanAnalysis, type ReportPlan, type SourceType } from "../../../shared/reportPlans/reportPlanService.ts";
import type { WizardContext } from "../../../queryKit/dataSourceButton.tsx";
import {
  WIZARD_STEPS,
  analysisCaption,
  queryTypeOf,
  realClock,
  sampleText,
  selectedFields,
  startAnalysisProgress,
  stepReached,
  type ProgressClock,
  type WizardStep,
} from "./wizardSteps.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export const WIZARD_TEXTS = {
  create: "Create Data Source",
  regenerate: "Regenerate Data Source",
  intro: "Configure analysis, fields, and generation for the new data source.",
  name: "Data Source Name",
  namePlaceholder: "Enter data source name",
  description: "Description",
  descriptionPlaceholder: "Optional description for your data source",
  overview: "Data Source Overview",
  availableFields: "Available Fields:",
  fieldTypes: "Field Types:",
  nextFields: "Next: Configure Fields",
  validationError: "Validation Error",
  nameRequired: "Please enter a data source name",
  error: "Error",
  fieldsTitle: "Select and Configure Fields",
  fieldsText: "Choose fields to include in your data source and configure their data types",
  noField: "Please select at least one field",
  nextExport: "Next: Export Format",
  exportTitle: "Review Export Format",
  exportText: "Check how your selected fields will be stored in Parquet",
  parquet: "Apache Parquet Schema",
  fileName: "File Name:",
  mapping: "Schema Mapping:",
  metrics: "Estimated Metrics",
  nextAnalyze: "Next: Analyze Plan",
  analyzeTitle: "Analyze Data Source Plan",
  analyzeText: "Validate your configuration and analyze data quality",
  readyTitle: "Ready to Analyze",
  readyText: "This will validate your field mappings and analyze data quality",
  analyze: "Analyze Plan",
  analyzing: "Analyzing data source plan...",
  analysisError: "Analysis Error",
  analysed: "Analysis completed successfully. Your data source plan is ready for generation.",
  generateTitle: "Generate Data Source",
  generateText: "Ready to generate your data source",
  allSet: "All Set!",
  allSetText: "Your data source plan has been validated and is ready for generation",
  generate: "Generate Data Source",
  started: "Data Source Generation Started",
  startedText: "Your data source is being generated in the background.",
  generationError: "Generation Error",
  back: "Back",
} as const;

export type { WizardContext };

export interface PlanningWizardProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  sourceType: SourceType;
  context: WizardContext;
  initialName: string;
  existingDataSourceId?: string | null;
  onGenerated: (taskId: string, dataSourceId: string, name: string) => void;
  clock?: ProgressClock;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function PlanningWizard({ open, onOpenChange, sourceType, context, initialName, existingDataSourceId, onGenerated, clock = realClock }: PlanningWizardProps) {
  const [step, setStep] = useState<WizardStep>(0);
  const [name, setName] = useState(initialName);
  const [description, setDescription] = useState("");
  const [busy, setBusy] = useState(false);
  const [plan, setPlan] = useState<ReportPlan | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [types, setTypes] = useState<Record<string, FieldType>>({});
  const [progress, setProgress] = useState<number | null>(null);
  const [analysis, setAnalysis] = useState<PlanAnalysis | null>(null);
  const stopProgress = useRef<(() => void) | null>(null);
  useEffect(() => () => stopProgress.current?.(), []);

  const profile = useMemo(() => FieldProfiler.analyzeFields(context.documents ?? []), [context.documents]);
  const profileTypes = useMemo(() => [...new Set([...profile.values()].flatMap((p) => [...p.types]))].filter((t) => t !== "null"), [profile]);

  const toSetup = async () => {
    if (!name.trim()) {
      toast({ title: WIZARD_TEXTS.validationError, description: WIZARD_TEXTS.nameRequired, variant: "destructive" });
      return;
    }
    setBusy(true);
    try {
      const created = await reportPlanService.createReportPlan(
        { ...context, queryType: queryTypeOf(sourceType, context.pipeline), sourceType },
        name.trim(),
        description.trim() || undefined,
      );
      // a new plan starts with every field selected at its own type
      setPlan(created);
      setSelected(new Set(created.fields.map((f) => f.originalFieldName)));
      setTypes(Object.fromEntries(created.fields.map((f) => [f.originalFieldName, f.dataType])));
      setAnalysis(null);
      setStep(1);
    } catch (error) {
      toast({ title: WIZARD_TEXTS.error, description: messageOf(error), variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  const toExport = () => {
    if (!plan) return;
    if (selected.size === 0) {
      toast({ title: WIZARD_TEXTS.validationError, description: WIZARD_TEXTS.noField, variant: "destructive" });
      return;
    }
    try {
      setPlan(reportPlanService.updateReportPlan(plan.id, { fields: selectedFields(plan.fields, selected, types) }));
      setStep(2);
    } catch (error) {
      toast({ title: WIZARD_TEXTS.error, description: messageOf(error), variant: "destructive" });
    }
  };

  const runAnalysis = async () => {
    if (!plan) return;
    setBusy(true);
    stopProgress.current = startAnalysisProgress(setProgress, clock);
    try {
      const result = await reportPlanService.analyzePlan(plan.id);
      stopProgress.current();
      setProgress(100);
      setAnalysis(result);
      if (result.success) setStep(4);
    } catch (error) {
      stopProgress.current();
      setProgress(null);
      toast({ title: WIZARD_TEXTS.analysisError, description: messageOf(error), variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  const generate = async () => {
    if (!plan) return;
    setBusy(true);
    try {
      const started = await reportPlanService.generateReport(plan.id, context.connectionId, name.trim(), description.trim(), { sourceType, existingDataSourceId: existingDataSourceId ?? null });
      toast({ title: WIZARD_TEXTS.started, description: WIZARD_TEXTS.startedText });
      onGenerated(started.taskId, started.dataSourceId, name.trim());
    } catch (error) {
      toast({ title: WIZARD_TEXTS.generationError, description: messageOf(error), variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  const back = () => setStep((current) => (current > 0 ? ((current - 1) as WizardStep) : current));
  const chosen = plan ? plan.fields : [];

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent guarded data-testid="planning-wizard" className="tw-planning-wizard">
        <DialogHeader>
          <DialogTitle data-testid="planning-wizard-title">{existingDataSourceId ? WIZARD_TEXTS.regenerate : WIZARD_TEXTS.create}</DialogTitle>
          <DialogDescription>{WIZARD_TEXTS.intro}</DialogDescription>
          <Button variant="ghost" aria-label="Close" data-testid="planning-wizard-close" onClick={() => onOpenChange(false)}>
            <CloseIcon />
          </Button>
        </DialogHeader>
        <ol className="tw-planning-wizard__steps">
          {WIZARD_STEPS.map((label, index) => (
            <li key={label} data-reached={stepReached(step, index) ? "true" : "false"} aria-current={step === index ? "step" : undefined}>
              <span>{index + 1}</span> {label}
            </li>
          ))}
        </ol>

        {step === 0 ? (
          <section>
            <Label htmlFor="ds-wizard-name">
              {WIZARD_TEXTS.name} <span aria-hidden="true">*</span>
            </Label>
            <Input id="ds-wizard-name" required placeholder={WIZARD_TEXTS.namePlaceholder} value={name} onChange={(e) => setName(e.target.value)} />
            <Label htmlFor="ds-wizard-description">{WIZARD_TEXTS.description}</Label>
            <Textarea id="ds-wizard-description" placeholder={WIZARD_TEXTS.descriptionPlaceholder} value={description} onChange={(e) => setDescription(e.target.value)} />
            <div className="tw-card">
              <h3>{WIZARD_TEXTS.overview}</h3>
              <p>
                {WIZARD_TEXTS.availableFields} {profile.size}
              </p>
              <p>
                {WIZARD_TEXTS.fieldTypes} {profileTypes.join(", ")}
              </p>
            </div>
            <Button disabled={busy || !name.trim()} onClick={() => void toSetup()}>
              {WIZARD_TEXTS.nextFields}
            </Button>
          </section>
        ) : null}

        {step === 1 && plan ? (
          <section>
            <h3>{WIZARD_TEXTS.fieldsTitle}</h3>
            <p>{WIZARD_TEXTS.fieldsText}</p>
            <p>
              {selected.size}
              {" of "}
              {plan.fields.length}
              {" selected"}
            </p>
            <ul className="tw-planning-wizard__fields">
              {plan.fields.map((field) => {
                const path = field.originalFieldName;
                const on = selected.has(path);
                const type = types[path] ?? field.dataType;
                return (
                  <li key={path} data-testid={`planning-field-${path}`}>
                    <Checkbox
                      aria-label={field.displayName}
                      checked={on}
                      onCheckedChange={(checked) =>
                        setSelected((current) => {
                          const next = new Set(current);
                          if (checked === true) next.add(path);
                          else next.delete(path);
                          return next;
                        })
                      }
                    />
                    <strong>{field.displayName}</strong>
                    <span>Detected: {field.detectedType}</span>
                    {type !== field.detectedType ? <span>Selected: {type}</span> : null}
                    {on ? (
                      <>
                        <Label>Data Type</Label>
                        <Select value={type} onValueChange={(value) => setTypes((current) => ({ ...current, [path]: value as FieldType }))}>
                          <SelectTrigger aria-label={`Data Type of ${field.displayName}`}>
                            <SelectValue />
                          </SelectTrigger>
                          <SelectContent>
                            {FIELD_TYPES.map((option) => (
                              <SelectItem key={option} value={option}>
                                {typeLabel(option)}
                              </SelectItem>
                            ))}
                          </SelectContent>
                        </Select>
                        <span>Sample Data</span>
                        <code>{sampleText(field.sampleValues)}</code>
                      </>
                    ) : null}
                  </li>
                );
              })}
            </ul>
            <Button variant="outline" onClick={back}>
              {WIZARD_TEXTS.back}
            </Button>
            <Button onClick={toExport}>{WIZARD_TEXTS.nextExport}</Button>
          </section>
        ) : null}

        {step === 2 && plan ? (
          <section>
            <h3>{WIZARD_TEXTS.exportTitle}</h3>
            <p>{WIZARD_TEXTS.exportText}</p>
            <h4>{WIZARD_TEXTS.parquet}</h4>
            <p>
              {WIZARD_TEXTS.fileName} <code>{plan.exportFormat.fileName}</code>
            </p>
            <p>{WIZARD_TEXTS.mapping}</p>
            <ul data-testid="planning-schema-mapping">
              {chosen.map((field) => (
                <li key={field.originalFieldName}>
                  <code>{field.exportFieldName}</code> {parquetType(field.dataType)}
                </li>
              ))}
            </ul>
            <h4>{WIZARD_TEXTS.metrics}</h4>
            <dl>
              <dt>Estimated Rows</dt>
              <dd>{plan.metadata.estimatedRows.toLocaleString()}</dd>
              <dt>Data Size</dt>
              <dd>{plan.metadata.dataSize}</dd>
              <dt>Processing Time</dt>
              <dd>{plan.metadata.processingTime}</dd>
            </dl>
            <Button variant="outline" onClick={back}>
              {WIZARD_TEXTS.back}
            </Button>
            <Button onClick={() => setStep(3)}>{WIZARD_TEXTS.nextAnalyze}</Button>
          </section>
        ) : null}

        {step === 3 && plan ? (
          <section>
            <h3>{WIZARD_TEXTS.analyzeTitle}</h3>
            <p>{WIZARD_TEXTS.analyzeText}</p>
            {busy && progress !== null ? (
              <div>
                <p>{WIZARD_TEXTS.analyzing}</p>
                <Progress value={progress} label={analysisCaption(progress)} />
                <p>{analysisCaption(progress)}</p>
              </div>
            ) : analysis ? (
              <div data-testid="planning-analysis">
                {analysis.success ? <p>{WIZARD_TEXTS.analysed}</p> : null}
                <p>
                  Actual Row Count: {analysis.rowCount.toLocaleString()}
                </p>
                <p>
                  {analysis.dataQualityScore}% Data Quality Score
                </p>
                <h4>Validation Issues</h4>
                <ul>
                  {analysis.validationIssues.map((issue, i) => (
                    <li key={i} className={issue.type === "error" ? "tw-text-destructive" : undefined}>
                      {issue.field}: {issue.message}
                    </li>
                  ))}
                </ul>
                <h4>Recommendations</h4>
                <ul>
                  {analysis.recommendations.map((text) => (
                    <li key={text}>{text}</li>
                  ))}
                </ul>
                {analysis.success ? <Button onClick={() => setStep(4)}>{WIZARD_TEXTS.generate}</Button> : null}
              </div>
            ) : (
              <div>
                <h4>{WIZARD_TEXTS.readyTitle}</h4>
                <p>{WIZARD_TEXTS.readyText}</p>
              </div>
            )}
            <Button variant="outline" disabled={busy} onClick={back}>
              {WIZARD_TEXTS.back}
            </Button>
            <Button disabled={busy} onClick={() => void runAnalysis()}>
              {WIZARD_TEXTS.analyze}
            </Button>
          </section>
        ) : null}

        {step === 4 && plan ? (
          <section>
            <h3>{WIZARD_TEXTS.generateTitle}</h3>
            <p>{WIZARD_TEXTS.generateText}</p>
            <h4>{WIZARD_TEXTS.allSet}</h4>
            <p>{WIZARD_TEXTS.allSetText}</p>
            <dl>
              <dt>Data Source:</dt>
              <dd>{name.trim()}</dd>
              <dt>Fields:</dt>
              <dd>{plan.fields.length}</dd>
              <dt>Estimated Rows:</dt>
              <dd>{plan.metadata.estimatedRows.toLocaleString()}</dd>
              <dt>Generation Time:</dt>
              <dd>~{analysis?.estimatedGenerationTime ?? Math.floor(plan.metadata.estimatedRows / 1000) + 10}s</dd>
            </dl>
            <Button variant="outline" disabled={busy} onClick={back}>
              {WIZARD_TEXTS.back}
            </Button>
            <Button disabled={busy} onClick={() => void generate()}>
              {WIZARD_TEXTS.generate}
            </Button>
          </section>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
