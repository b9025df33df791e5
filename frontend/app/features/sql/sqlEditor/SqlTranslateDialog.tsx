import { useEffect, useRef, useState } from "react";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { createReadOnlyView } from "./sqlCodeEditor.ts";
import { SQL_EDITOR_CONSTANTS, SQL_TEXTS as T, type SqlTranslation } from "./sqlEditorConstants.ts";

function CodeView({ text, language, style, testId }: { text: string; language: "sql" | "shell"; style: React.CSSProperties; testId: string }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!host.current) return;
    const view = createReadOnlyView(host.current, text, language);
    return () => view.destroy();
  }, [text, language]);
  return <div ref={host} data-testid={testId} style={{ overflow: "auto", border: "1px solid var(--tw-border, #ddd)", ...style }} />;
}

const orNA = (value: unknown) => (value === undefined || value === null || value === "" ? T.notAvailable : String(value));

export function SqlTranslateDialog({ translation, onClose }: { translation: SqlTranslation | null; onClose: () => void }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), SQL_EDITOR_CONSTANTS.COPY_FEEDBACK_DURATION_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const details = translation?.translated_mongodb ?? {};
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(translation?.mongodb_shell_command ?? "");
      setCopied(true);
    } catch {
      toast({ title: T.copyFailed, description: T.copyFailedDescription, variant: "destructive" });
    }
  };
  return (
    <Dialog open={translation !== null} onOpenChange={(open) => (open ? undefined : onClose())}>
      <DialogContent style={{ maxWidth: 900 }}>
        <DialogHeader>
          <DialogTitle>{T.translateTitle}</DialogTitle>
          <DialogDescription>{T.translateDescription}</DialogDescription>
        </DialogHeader>
        {translation ? (
          <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
            <section>
              <h4>{T.originalSql}</h4>
              <CodeView text={translation.original_sql ?? ""} language="sql" style={{ minHeight: 72, maxHeight: 160 }} testId="sql-translation-original" />
            </section>
            <section>
              <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center" }}>
                <h4>{T.shellCommand}</h4>
                <Button size="sm" variant="outline" onClick={() => void copy()}>
                  {copied ? T.copied : T.copyCommand}
                </Button>
              </div>
              <CodeView text={translation.mongodb_shell_command ?? ""} language="shell" style={{ height: 220 }} testId="sql-translation-command" />
            </section>
            <section>
              <h4>{T.details}</h4>
              <dl data-testid="sql-translation-details">
                <dt>{T.operation}</dt>
                <dd>{orNA(details.operation)}</dd>
                <dt>{T.collection}</dt>
                <dd>{orNA(details.collection)}</dd>
                <dt>{T.database}</dt>
                <dd>{orNA(details.database)}</dd>
              </dl>
              <h4>{T.queryOptions}</h4>
              <dl>
                <dt>{T.skip}</dt>
                <dd>{details.skip ? String(details.skip) : T.notAvailable}</dd>
                <dt>{T.limit}</dt>
                <dd>{details.limit ? String(details.limit) : T.none}</dd>
              </dl>
            </section>
            <section>
              <h4>{T.explanation}</h4>
              <p>{translation.explanation?.description || T.noExplanation}</p>
            </section>
          </div>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
