import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { aiErrorText, type AiErrorPhase } from "./api/aiErrors.ts";
import { fetchAggregationContext, fetchFindContext } from "./api/aiContextService.ts";
import { generateAiQuery } from "./api/aiService.ts";
import {
  QUERY_INTENTS,
  aiFlags,
  configFingerprint,
  openingConfig,
  type AiContextConfig,
  type AiGeneratedResult,
  type AiQueryType,
  type LoadedAiContext,
} from "./api/types.ts";
import { toShellText } from "../../shared/shellParser/index.ts";
import { Button } from "../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../../shared/ui/Dialog.tsx";

export const COPIED_MS = 1800;

export interface AiAssistantDialogProps {
  open: boolean;
  onClose: () => void;
  queryType: AiQueryType;
  connectionId: string;
  database: string;
  collectionName?: string | undefined;
  availableCollections?: string[] | undefined;
  question: string;
  onQuestionChange: (question: string) => void;
  onApplyQuery: (query: unknown) => void;
}

interface Failure {
  phase: AiErrorPhase;
  error: unknown;
}

function queryText(result: AiGeneratedResult): string {
  const query = result.query as { originalShellString?: string };
  if (typeof query.originalShellString === "string") return query.originalShellString;
  return toShellText(result.query);
}

/** Turns a question into a find or a pipeline. Late replies never change it: sequence numbers. */
export function AiAssistantDialog(props: AiAssistantDialogProps) {
  const { open, onClose, queryType, connectionId, database, collectionName, availableCollections = [], question, onQuestionChange, onApplyQuery } = props;
  const [config, setConfig] = useState<AiContextConfig>(() => openingConfig(queryType, collectionName));
  const [context, setContext] = useState<LoadedAiContext | null>(null);
  const [result, setResult] = useState<AiGeneratedResult | null>(null);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [loading, setLoading] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [view, setView] = useState<"question" | "context">("question");
  const [contextView, setContextView] = useState<"settings" | "preview">("settings");
  const [copied, setCopied] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);
  const loadSeq = useRef(0);
  const generateSeq = useRef(0);
  const openRef = useRef(open);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const questionRef = useRef<HTMLTextAreaElement | null>(null);

  const isFind = queryType === "find";
  const { contextStale, resultCurrent, canGenerate } = aiFlags({ context, result, config, question, loading, generating });

  const load = useCallback(
    async (used: AiContextConfig) => {
      const seq = ++loadSeq.current;
      generateSeq.current++;
      setGenerating(false);
      setLoading(true);
      try {
        if (!connectionId || !database || (isFind && !collectionName)) throw new Error("Failed to fetch AI context: Unknown error");
        const data = isFind
          ? await fetchFindContext(connectionId, database, collectionName!, used)
          : await fetchAggregationContext(connectionId, database, used.selected_collections_for_agg.length ? used.selected_collections_for_agg : [collectionName ?? ""].filter(Boolean), used);
        if (seq !== loadSeq.current || !openRef.current) return;
        setContext({ data, key: configFingerprint(used), revision: seq });
        setFailure((current) => (current?.phase === "context" ? null : current));
      } catch (error) {
        if (seq !== loadSeq.current || !openRef.current) return;
        setContext(null);
        setFailure({ phase: "context", error });
      } finally {
        if (seq === loadSeq.current && openRef.current) setLoading(false);
      }
    },
    [connectionId, database, collectionName, isFind],
  );

  // Opening starts afresh; closing makes every reply in flight harmless.
  useEffect(() => {
    openRef.current = open;
    if (open) {
      const initial = openingConfig(queryType, collectionName);
      // Each opening starts from the defaults, whatever the last one left.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setConfig(initial);
      setContext(null);
      setResult(null);
      setFailure(null);
      setView("question");
      void load(initial);
    } else {
      loadSeq.current++;
      generateSeq.current++;
      setLoading(false);
      setGenerating(false);
      if (copyTimer.current) clearTimeout(copyTimer.current);
    }
  }, [open, queryType, collectionName, load]);

  useEffect(() => () => {
    openRef.current = false;
    if (copyTimer.current) clearTimeout(copyTimer.current);
  }, []);

  const generate = async () => {
    if (!canGenerate || !context) return;
    const seq = ++generateSeq.current;
    const prompt = question.trim();
    setView("question");
    setFailure(null);
    setCopied(false);
    setCopyFailed(false);
    setGenerating(true);
    try {
      const query = await generateAiQuery({ context: context.data, naturalLanguageQuery: prompt, queryType });
      if (seq !== generateSeq.current || !openRef.current) return;
      setResult({ query, prompt, contextRevision: context.revision });
    } catch (error) {
      if (seq !== generateSeq.current || !openRef.current) return;
      setResult(null);
      setFailure({ phase: "generation", error });
    } finally {
      if (seq === generateSeq.current && openRef.current) setGenerating(false);
    }
  };

  const editConfig = (change: Partial<AiContextConfig>) => {
    setConfig((current) => ({ ...current, ...change }));
    setCopied(false);
    setCopyFailed(false);
    setFailure((current) => (current?.phase === "context" ? null : current));
  };

  const editQuestion = (text: string) => {
    onQuestionChange(text);
    setCopied(false);
    setCopyFailed(false);
    setFailure((current) => (current?.phase === "generation" ? null : current));
  };

  const onQuestionKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && (event.metaKey || event.ctrlKey) && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void generate();
    }
  };

  const copy = async () => {
    if (!result || !resultCurrent) return;
    try {
      await navigator.clipboard.writeText(queryText(result));
      setCopied(true);
      if (copyTimer.current) clearTimeout(copyTimer.current);
      copyTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      setCopyFailed(true);
    }
  };

  const apply = () => {
    if (!result || !resultCurrent || loading || generating) return;
    onApplyQuery(result.query);
    onClose();
  };

  const alert = failure ? aiErrorText(failure.error, failure.phase) : null;
  const target = collectionName ? `${database}.${collectionName}` : database;
  const collections = [...new Set([...availableCollections, ...(collectionName ? [collectionName] : [])])].sort();
  const contextCount = (() => {
    const data = context?.data as { collections_context?: unknown[]; total_documents_in_collection?: number; sample_size?: number } | undefined;
    // The context is built from a sample (the first 50 documents), not the whole collection:
    // count what the AI service is actually shown.
    const documents = typeof data?.sample_size === "number" ? data.sample_size : (data?.total_documents_in_collection ?? 0);
    return isFind ? `Context ready · ${documents} documents` : `Context ready · ${data?.collections_context?.length ?? 0} collections`;
  })();

  const statusLine = loading ? (
    "Loading collection context…"
  ) : contextStale ? (
    <>
      {"Settings changed. "}
      <button type="button" className="tw-link" onClick={() => void load(config)}>
        Update context
      </button>
    </>
  ) : context ? (
    "Context ready · Review the query before using it."
  ) : (
    "Collection context is unavailable."
  );

  const checkbox = (label: string, hint: string, checked: boolean, onChange: (on: boolean) => void, disabled = false) => (
    <label className="tw-ai__option" key={label} style={{ display: "grid", gridTemplateColumns: "auto 1fr", columnGap: 8, alignItems: "center", marginBottom: 6 }}>
      <input type="checkbox" checked={checked} disabled={disabled || loading || generating} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
      {hint ? (
        <small className="tw-muted" style={{ gridColumn: 2 }}>
          {hint}
        </small>
      ) : null}
    </label>
  );

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent
        data-testid="ai-assistant"
        className="tw-ai"
        style={{ width: 800, height: 440, maxWidth: "95vw", display: "flex", flexDirection: "column" }}
        onInteractOutside={(e) => e.preventDefault()}
        onOpenAutoFocus={(e) => {
          e.preventDefault();
          questionRef.current?.focus();
        }}
      >
        <DialogTitle>{isFind ? "AI Find Query" : "AI Aggregation"}</DialogTitle>
        <DialogDescription>{target}</DialogDescription>
        {view === "question" ? (
          <div className="tw-ai__question" style={{ display: "flex", flexDirection: "column", gap: 8, flex: 1, minHeight: 0, overflow: "auto" }}>
            <label htmlFor="ai-question">Describe your query</label>
            <textarea
              id="ai-question"
              ref={questionRef}
              placeholder={isFind ? "What would you like to find?" : "What should your pipeline calculate?"}
              disabled={generating}
              value={question}
              onChange={(e) => editQuestion(e.target.value)}
              onKeyDown={onQuestionKey}
              rows={3}
            />
            <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
              <Button variant="outline" onClick={() => setView("context")}>
                Context
              </Button>
              <span className="tw-ai__hint">⌘ / Ctrl + Enter</span>
              <Button onClick={() => void generate()} disabled={!canGenerate}>
                {result ? "Generate again" : "Generate"}
              </Button>
            </div>
            {alert ? (
              <div role="alert" className="tw-ai__alert" data-testid="ai-error">
                <strong>{alert.title}</strong>
                <p>{alert.description}</p>
                {failure?.phase === "context" ? (
                  <Button variant="outline" onClick={() => void load(config)}>
                    Retry
                  </Button>
                ) : null}
              </div>
            ) : null}
            <section aria-label="Generated query">
              <h3>Generated query</h3>
              {generating ? (
                <p>Creating a query from your question…</p>
              ) : result ? (
                <>
                  <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
                    <strong>{isFind ? "Find query" : "Aggregation pipeline"}</strong>
                    <Button variant="outline" size="sm" aria-label="Copy generated query" disabled={!resultCurrent} onClick={() => void copy()}>
                      {copied ? "Copied" : "Copy"}
                    </Button>
                  </div>
                  {copyFailed ? <p role="status">Could not copy. Select the query and copy it manually.</p> : null}
                  {!resultCurrent ? <p role="status">Question or context changed. Generate again to use an updated query.</p> : null}
                  <pre data-testid="ai-query-preview" className="tw-ai__preview" aria-readonly="true">
                    {queryText(result)}
                  </pre>
                </>
              ) : (
                <p>Your generated query will appear here.</p>
              )}
            </section>
            <div data-testid="ai-context-status" role="status">
              {statusLine}
            </div>
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
              <Button variant="outline" onClick={onClose}>
                Cancel
              </Button>
              <Button onClick={apply} disabled={!resultCurrent || loading || generating}>
                Use in editor
              </Button>
            </div>
          </div>
        ) : (
          <div className="tw-ai__context" style={{ display: "flex", flexDirection: "column", gap: 8, flex: 1, minHeight: 0, overflow: "auto" }}>
            <div style={{ display: "flex", gap: 8 }}>
              <Button
                variant="outline"
                onClick={() => {
                  setView("question");
                  setTimeout(() => questionRef.current?.focus(), 0);
                }}
              >
                Back to question
              </Button>
              <div role="group" aria-label="Context view">
                <Button variant={contextView === "settings" ? "default" : "outline"} onClick={() => setContextView("settings")}>
                  Settings
                </Button>
                <Button variant={contextView === "preview" ? "default" : "outline"} onClick={() => setContextView("preview")}>
                  Preview
                </Button>
              </div>
            </div>
            <p>Your question and this context are sent to the AI service when you generate. Choose what to include.</p>
            {failure?.phase === "context" && alert ? <p role="alert">{`${alert.title}. Check the connection and retry.`}</p> : null}
            {contextView === "settings" ? (
              <div>
                <h4>Collection context</h4>
                {checkbox("Exclude sample documents", "Keep document samples out of the context. Statistics are controlled separately.", config.exclude_values, (on) => editConfig({ exclude_values: on }))}
                {checkbox("Include field statistics", "Include summaries such as minimums, maximums and unique counts. These can contain field values.", config.include_statistics, (on) => editConfig({ include_statistics: on }))}
                {checkbox("Shorten large values", "Limit long strings and arrays in included samples.", config.trim_values, (on) => editConfig({ trim_values: on }))}
                <label>
                  String length
                  <input
                    type="number"
                    min={10}
                    disabled={!config.trim_values || loading || generating}
                    defaultValue={config.max_string_length}
                    key={`s${config.max_string_length}`}
                    onBlur={(e) => editConfig({ max_string_length: Math.max(10, e.target.value === "" ? 100 : Number(e.target.value) || 10) })}
                  />
                </label>
                <label>
                  Array items
                  <input
                    type="number"
                    min={1}
                    disabled={!config.trim_values || loading || generating}
                    defaultValue={config.max_array_items}
                    key={`a${config.max_array_items}`}
                    onBlur={(e) => editConfig({ max_array_items: Math.max(1, e.target.value === "" ? 5 : Number(e.target.value) || 1) })}
                  />
                </label>
                <h4>
                  Query focus <small>(optional)</small>
                </h4>
                <p>Choose the operations your question needs.</p>
                {QUERY_INTENTS.map((intent) =>
                  checkbox(intent.label, intent.description, config.query_intents.includes(intent.value), (on) =>
                    editConfig({ query_intents: on ? [...config.query_intents, intent.value] : config.query_intents.filter((value) => value !== intent.value) }),
                  ),
                )}
                <Button variant="outline" disabled={loading || generating} onClick={() => editConfig({ query_intents: [] })}>
                  Clear focus
                </Button>
                {!isFind ? (
                  <>
                    <h4>Aggregation context</h4>
                    {checkbox("Infer collection relationships", "Look for relationships that can help build lookup stages.", config.infer_relationships, (on) => editConfig({ infer_relationships: on }))}
                    <p>Include other collections when your pipeline needs them.</p>
                    {collections.length === 0 ? <p>No collections available.</p> : null}
                    {collections.map((name) => {
                      const current = name === collectionName;
                      const chosen = current || config.selected_collections_for_agg.includes(name);
                      return checkbox(current ? `${name} (current)` : name, "", chosen, (on) => {
                        const others = config.selected_collections_for_agg.filter((entry) => entry !== name);
                        editConfig({ selected_collections_for_agg: on ? [...others, name] : others });
                      }, current);
                    })}
                    <Button variant="outline" disabled={loading || generating} onClick={() => editConfig({ selected_collections_for_agg: collectionName ? [collectionName] : [] })}>
                      Clear additional collections
                    </Button>
                  </>
                ) : null}
              </div>
            ) : loading ? (
              <p>Loading context…</p>
            ) : context ? (
              <pre className="tw-ai__preview" aria-readonly="true">{JSON.stringify(context.data, null, 2)}</pre>
            ) : (
              <p>Refresh context to preview it.</p>
            )}
            {/* The settings scroll under it; the context's status and its button stay in sight. */}
            <div style={{ display: "flex", gap: 8, alignItems: "center", position: "sticky", bottom: 0, padding: "6px 0", background: "var(--card)" }}>
              <span role="status">{loading ? "Loading context…" : contextStale ? "Settings have not been applied." : context ? contextCount : "Context is unavailable"}</span>
              <Button variant="outline" disabled={generating} onClick={() => void load(config)}>
                {contextStale ? "Update context" : "Refresh context"}
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
