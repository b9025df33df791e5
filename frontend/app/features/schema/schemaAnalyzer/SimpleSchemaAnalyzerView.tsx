import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Progress } from "../../../shared/ui/Progress.tsx";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { SchemaDesignView } from "./SchemaDesignView.tsx";
import { SchemaTableView } from "./SchemaTableView.tsx";
import { SchemaRunner } from "./schemaRuns.ts";
import { byName, topLevelFieldCount, type SchemaModel, type SchemaTable } from "./schemaModel.ts";
import "./schemaAnalyzer.css";

export const SCHEMA_TEXTS = {
  title: "Schema Analyzer",
  sampleSize: "Sample size",
  generate: "Generate Schema",
  regenerate: "Regenerate",
  analyzing: "Analyzing...",
  regenerating: "Regenerating...",
  copyJson: "Copy JSON",
  emptyTitle: "Explore your database structure",
  emptyText: "Analyze collections, nested fields and their types. Inferred relationships help you navigate the structure.",
  start: "Start Analysis",
  progress: "Schema analysis in progress",
  progressText: "Analyzing collections and sampled fields…",
  failedTitle: "Schema Generation Failed",
  regenerationFailed: "Schema Regeneration Failed",
  tryAgain: "Try Again",
  tableView: "Table View",
  designView: "Design View",
  sampleChanged: "Sample size changed. Choose Regenerate to apply it.",
  hidden: "Tab not visible",
  copied: "Schema Copied",
  copiedText: "Schema JSON has been copied to clipboard.",
  copyFailed: "Copy Failed",
  copyFailedText: "Failed to copy schema to clipboard.",
  generated: "Schema Generated Successfully",
  regenerated: "Schema Regenerated Successfully",
} as const;

export const SAMPLE_SIZES = [50, 100, 200, 500, 1000] as const;
export const DEFAULT_SAMPLE_SIZE = 100;
export const summaryText = (n: number, m: number, r: number) => `${n} collections · ${m} top-level fields · ${r} inferred relationships`;
export const sampleNote = (n: number) =>
  `Up to ${n} documents per collection. Types and presence reflect the sample; relationships are inferred, not enforced.`;
export const generatedText = (t: number, r: number, again: boolean) =>
  `${again ? "Regenerated" : "Generated"} schema for ${t} collections with ${r} relationships.`;

type View = "table" | "design";

export default function SimpleSchemaAnalyzerView({ tab, visible = true }: TabViewProps) {
  const { connectionId, database } = tab;
  const isOpen = useConnectionStore((s) => s.selectedConnections.some((entry) => entry.id === connectionId));
  const [runner] = useState(() => new SchemaRunner());
  const [schema, setSchema] = useState<SchemaModel | null>(null);
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [sampleSize, setSampleSize] = useState<number>(DEFAULT_SAMPLE_SIZE);
  const [appliedSize, setAppliedSize] = useState<number | null>(null);
  const [view, setView] = useState<View>("table");
  const [lastForce, setLastForce] = useState(false);
  const [selected, setSelected] = useState<{ id: string; name: string } | null>(null);
  const selectedName = useRef<string | null>(null);
  const autoStarted = useRef(false);

  // A change of connection or database clears everything and discards older runs.
  const [shownFor, setShownFor] = useState(`${connectionId}\u0000${database}`);
  const target = `${connectionId}\u0000${database}`;
  if (shownFor !== target) {
    setShownFor(target);
    setSchema(null);
    setError(null);
    setRunning(false);
    setProgress(0);
    setAppliedSize(null);
    setSelected(null);
  }
  useEffect(() => {
    runner.retarget({ connectionId, database });
    selectedName.current = null;
  }, [runner, connectionId, database]);
  useEffect(() => () => runner.unmount(), [runner]);

  const generate = useCallback(
    (force: boolean) => {
      if (!isOpen || !database || runner.running) return;
      setRunning(true);
      setError(null);
      setLastForce(force);
      void runner.run(sampleSize, force, {
        onProgress: setProgress,
        onSchema: (model, size) => {
          setSchema(model);
          setAppliedSize(size);
          const keep = model.tables.find((t) => t.tableName === selectedName.current) ?? [...model.tables].sort(byName)[0];
          setSelected(keep ? { id: keep.id, name: keep.tableName } : null);
          toast({ title: force ? SCHEMA_TEXTS.regenerated : SCHEMA_TEXTS.generated, description: generatedText(model.tables.length, model.relations.length, force) });
        },
        onError: (message) => {
          setError(message);
          toast({ title: force ? SCHEMA_TEXTS.regenerationFailed : SCHEMA_TEXTS.failedTitle, description: message, variant: "destructive" });
        },
        onSettled: () => {
          setRunning(false);
          setProgress(0);
        },
      });
    },
    [isOpen, database, runner, sampleSize],
  );

  useEffect(() => {
    if (autoStarted.current || !visible || !isOpen || !database) return;
    autoStarted.current = true;
    generate(false);
  }, [visible, isOpen, database, generate]);

  const select = useCallback((table: SchemaTable) => {
    selectedName.current = table.tableName;
    setSelected({ id: table.id, name: table.tableName });
  }, []);
  const inspect = useCallback(
    (table: SchemaTable) => {
      select(table);
      setView("table");
    },
    [select],
  );

  const copyJson = async () => {
    try {
      await navigator.clipboard.writeText(JSON.stringify(schema, null, 2));
      toast({ title: SCHEMA_TEXTS.copied, description: SCHEMA_TEXTS.copiedText });
    } catch {
      toast({ title: SCHEMA_TEXTS.copyFailed, description: SCHEMA_TEXTS.copyFailedText, variant: "destructive" });
    }
  };

  if (!visible) return <div className="tw-schema-view tw-schema-view--hidden">{SCHEMA_TEXTS.hidden}</div>;

  const shown = schema !== null && error === null && !running;
  const mainLabel = running ? (schema ? SCHEMA_TEXTS.regenerating : SCHEMA_TEXTS.analyzing) : schema ? SCHEMA_TEXTS.regenerate : SCHEMA_TEXTS.generate;

  return (
    <div className="tw-schema-view" data-testid="schema-analyzer-view">
      <header className="tw-schema-view__header">
        <h2>
          {SCHEMA_TEXTS.title} <span>{database}</span>
        </h2>
        <label>
          {SCHEMA_TEXTS.sampleSize}
          <select aria-label={SCHEMA_TEXTS.sampleSize} value={sampleSize} disabled={running} onChange={(e) => setSampleSize(Number(e.target.value))}>
            {SAMPLE_SIZES.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <Button disabled={running || !isOpen || !database} onClick={() => generate(schema !== null)}>
          {mainLabel}
        </Button>
        <Button variant="outline" disabled={schema === null || running || error !== null} onClick={() => void copyJson()}>
          {SCHEMA_TEXTS.copyJson}
        </Button>
      </header>
      {running ? (
        <div className="tw-schema-view__state">
          <Progress value={progress} label={SCHEMA_TEXTS.progress} />
          <p>{SCHEMA_TEXTS.progressText}</p>
        </div>
      ) : error !== null ? (
        <div className="tw-schema-card" role="alert">
          <h3>{SCHEMA_TEXTS.failedTitle}</h3>
          <p>{error}</p>
          <Button onClick={() => generate(lastForce)}>{SCHEMA_TEXTS.tryAgain}</Button>
        </div>
      ) : !shown ? (
        <div className="tw-schema-view__state">
          <h3>{SCHEMA_TEXTS.emptyTitle}</h3>
          <p>{SCHEMA_TEXTS.emptyText}</p>
          <Button disabled={!isOpen || !database} onClick={() => generate(false)}>
            {SCHEMA_TEXTS.start}
          </Button>
        </div>
      ) : (
        <div className="tw-schema-view__body">
          <div className="tw-schema-view__summary">
            <div role="tablist">
              {(["table", "design"] as const).map((value) => (
                <Button
                  key={value}
                  role="tab"
                  size="sm"
                  variant={view === value ? "default" : "outline"}
                  aria-selected={view === value}
                  onClick={() => setView(value)}
                >
                  {value === "table" ? SCHEMA_TEXTS.tableView : SCHEMA_TEXTS.designView}
                </Button>
              ))}
            </div>
            <span data-testid="schema-summary">{summaryText(schema.tables.length, topLevelFieldCount(schema), schema.relations.length)}</span>
            <small>{appliedSize !== null && sampleSize !== appliedSize ? SCHEMA_TEXTS.sampleChanged : sampleNote(appliedSize ?? sampleSize)}</small>
          </div>
          {view === "table" ? (
            <SchemaTableView schema={schema} selectedTableId={selected?.id ?? null} onSelect={select} />
          ) : (
            <SchemaDesignView schema={schema} onInspect={inspect} />
          )}
        </div>
      )}
    </div>
  );
}
