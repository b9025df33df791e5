import { useMemo, useState } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { getDataSourceColor } from "../layout/dataSourceColor.ts";
import { LEGACY_REVISION_KEY, type AttachedDataSource } from "../layout/reportDocument.ts";
import { blockFromSuggestion, type Suggestion } from "./newBlocks.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";
import type { SuggestionFunction } from "./suggestionSource.ts";
import "./addBlocks.css";
import { CloseIcon } from "../../../app/shared/ui/icons.tsx";

export const SUGGESTION_TEXTS = {
  generate: "Generate",
  regenerate: "Re-generate",
  running: "Analyzing…",
  failed: "Failed to fetch suggestions",
  intro: "Get AI-powered chart and table suggestions based on your dataset.",
  source: "Source",
  primary: "Primary",
  notReadyTitle: "Data source is not ready for suggestions",
  noneReady: "No data sources are ready for suggestions yet. Wait for a source to finish generating or retry one in error.",
  hint: "Optional hint: e.g. focus on revenue trends, top customers, regional performance",
  analyzing: "AI is analyzing your dataset schema and data…",
  empty: "No suggestions passed validation. Try re-generating or adding a hint.",
  add: "Add",
  dismiss: "Dismiss suggestion",
  details: "Details",
  less: "Less",
} as const;

const TYPE_SYMBOLS: Record<string, string> = { table: "⊞", bar: "▊", line: "〜", pie: "◔", doughnut: "◎", kpi: "#" };

export const showingLine = (shown: number, dismissed: number) =>
  `Showing ${shown} suggestion${shown === 1 ? "" : "s"}${dismissed > 0 ? ` · ${dismissed} dismissed` : ""}.`;

export function confidenceTone(confidence: number): "high" | "medium" | "low" {
  const percent = Math.round(confidence * 100);
  return percent >= 80 ? "high" : percent >= 60 ? "medium" : "low";
}

const usable = (source: AttachedDataSource) => source.status === "ready" || source.status === "stale";

export interface SuggestionsPanelProps {
  reportId: string;
  suggest: SuggestionFunction;
  tableName?: string | null | undefined;
  attachments?: readonly AttachedDataSource[];
  defaultDataSourceId?: string | null | undefined;
  onAdded?: (() => void) | undefined;
}

export function SuggestionsPanel({ reportId, suggest, tableName, attachments = [], defaultDataSourceId, onAdded }: SuggestionsPanelProps) {
  const sources = useMemo(() => attachments.filter((a) => a.id !== LEGACY_REVISION_KEY), [attachments]);
  const ready = sources.filter(usable);
  const sourcesKey = sources.map((s) => `${s.id}:${s.status ?? ""}`).join("|");
  const pick = () => (ready.find((s) => s.id === defaultDataSourceId) ?? ready[0])?.id ?? null;
  const [chosen, setChosen] = useState<string | null>(pick);
  const [hint, setHint] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [results, setResults] = useState<Suggestion[] | null>(null);
  const [dismissed, setDismissed] = useState(0);
  const [receivedNone, setReceivedNone] = useState(false);

  // Chosen anew when the report, the default or the attachments (by id and state) change.
  const choiceKey = `${reportId}|${defaultDataSourceId ?? ""}|${sourcesKey}`;
  const [chosenFor, setChosenFor] = useState(choiceKey);
  if (chosenFor !== choiceKey) {
    setChosenFor(choiceKey);
    setChosen(pick());
  }

  const blocked = running || (sources.length > 0 && ready.length === 0);

  const generate = async () => {
    if (blocked) return;
    setRunning(true);
    setError(null);
    try {
      const goals = hint.trim();
      const found = await suggest(reportId, goals ? { analysisGoals: goals } : undefined, chosen ?? undefined);
      setResults(found);
      setReceivedNone(found.length === 0);
      setDismissed(0);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : SUGGESTION_TEXTS.failed);
    } finally {
      setRunning(false);
    }
  };

  const choose = (id: string) => {
    if (id === chosen) return;
    setChosen(id);
    setResults(null);
    setDismissed(0);
  };

  const add = (suggestion: Suggestion) => {
    useReportBuilderStore.getState().addVisualization({ ...blockFromSuggestion(suggestion, tableName, chosen), afterId: null });
    setResults((list) => list?.filter((s) => s !== suggestion) ?? null);
    onAdded?.();
  };

  const dismiss = (suggestion: Suggestion) => {
    setResults((list) => list?.filter((s) => s !== suggestion) ?? null);
    setDismissed((n) => n + 1);
  };

  return (
    <div className="rb-suggestions">
      <p className="rb-suggestions__summary">{results ? showingLine(results.length, dismissed) : SUGGESTION_TEXTS.intro}</p>
      {ready.length === 1 && (
        <span className="rb-suggestions__chip" data-testid="suggestions-ds-select" style={chipStyle(ready[0]!.id)}>
          {SUGGESTION_TEXTS.source}: {ready[0]!.name ?? ready[0]!.alias ?? ready[0]!.id}
        </span>
      )}
      {ready.length > 1 && (
        <select
          className="rb-suggestions__select"
          data-testid="suggestions-ds-select"
          aria-label={SUGGESTION_TEXTS.source}
          value={chosen ?? ""}
          onChange={(event) => choose(event.target.value)}
        >
          {sources.map((source) => (
            <option
              key={source.id}
              value={source.id}
              disabled={!usable(source)}
              title={usable(source) ? undefined : SUGGESTION_TEXTS.notReadyTitle}
              style={{ color: getDataSourceColor(source.id).fg }}
            >
              {`${source.name ?? source.alias ?? source.id}${source.is_primary ? ` · ${SUGGESTION_TEXTS.primary}` : ""} · ${source.status ?? "ready"}`}
            </option>
          ))}
        </select>
      )}
      {sources.length > 0 && ready.length === 0 && <p role="note" className="rb-suggestions__note">{SUGGESTION_TEXTS.noneReady}</p>}
      <div className="rb-suggestions__ask">
        <input
          className="tw-input"
          placeholder={SUGGESTION_TEXTS.hint}
          aria-label={SUGGESTION_TEXTS.hint}
          value={hint}
          onChange={(event) => setHint(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void generate();
            }
          }}
        />
        <Button disabled={blocked} onClick={() => void generate()}>
          {running ? SUGGESTION_TEXTS.running : results ? SUGGESTION_TEXTS.regenerate : SUGGESTION_TEXTS.generate}
        </Button>
      </div>
      {error && <p role="alert" className="rb-suggestions__error">{error}</p>}
      {running ? (
        <div className="rb-suggestions__loading" role="status">
          {[0, 1, 2].map((n) => <div key={n} className="rb-suggestions__pulse" aria-hidden="true" />)}
          <p>{SUGGESTION_TEXTS.analyzing}</p>
        </div>
      ) : (
        results && (receivedNone ? (
          <p className="rb-suggestions__none">{SUGGESTION_TEXTS.empty}</p>
        ) : (
          <ul className="rb-suggestions__list" aria-label="Suggestions">
            {results.map((suggestion) => (
              <SuggestionCard key={suggestion.id} suggestion={suggestion} onAdd={() => add(suggestion)} onDismiss={() => dismiss(suggestion)} />
            ))}
          </ul>
        ))
      )}
    </div>
  );
}

function chipStyle(id: string) {
  const color = getDataSourceColor(id);
  return { background: color.bg, color: color.fg, borderColor: color.accent };
}

function SuggestionCard({ suggestion, onAdd, onDismiss }: { suggestion: Suggestion; onAdd: () => void; onDismiss: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="rb-suggestion" aria-label={suggestion.title}>
      <span className="rb-suggestion__symbol" aria-hidden="true">{TYPE_SYMBOLS[suggestion.type] ?? "□"}</span>
      <div className="rb-suggestion__body">
        <strong className="rb-suggestion__title" title={suggestion.title}>{suggestion.title}</strong>
        <p className="rb-suggestion__description">{suggestion.description}</p>
        {open && (
          <div className="rb-suggestion__details">
            {(suggestion.assumptions ?? []).length > 0 && (
              <ul className="rb-suggestion__assumptions">{suggestion.assumptions!.map((text, i) => <li key={i}>{text}</li>)}</ul>
            )}
            {(suggestion.warnings ?? []).length > 0 && (
              <ul className="rb-suggestion__warnings">{suggestion.warnings!.map((text, i) => <li key={i}>{text}</li>)}</ul>
            )}
          </div>
        )}
      </div>
      <span className={`rb-suggestion__confidence rb-suggestion__confidence--${confidenceTone(suggestion.confidence)}`}>
        {`${Math.round(suggestion.confidence * 100)}%`}
      </span>
      <div className="rb-suggestion__actions">
        <Button onClick={onAdd}>{SUGGESTION_TEXTS.add}</Button>
        <Button variant="ghost" title={SUGGESTION_TEXTS.dismiss} aria-label={SUGGESTION_TEXTS.dismiss} onClick={onDismiss}><CloseIcon /></Button>
        <Button variant="ghost" aria-expanded={open} onClick={() => setOpen((v) => !v)}>{open ? SUGGESTION_TEXTS.less : SUGGESTION_TEXTS.details}</Button>
      </div>
    </li>
  );
}
