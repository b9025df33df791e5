// Driver code for the current query or pipeline, written again on every change
// of input, language or option.
import { useEffect, useMemo, useRef, useState } from "react";
import {
  basicPrettify, countAggregationStages, getLanguageDefinition, getMainInputString, SUPPORTED_LANGUAGES, transpileQuery,
  TRANSPILE_MESSAGES, type ExportInput, type OutputLanguage,
} from "../driverCode/index.ts";
import { DEFAULT_EXPORT_UI, type ExportUiComponents } from "./exportUi.tsx";

export const EXPORT_FORM_TEXTS = {
  aggregationHeading: "My Aggregation",
  queryHeading: "My Query",
  language: "Language",
  exportTo: "Export To",
  selectLanguage: "Select Language",
  includeImports: "Include Import Statements",
  includeDrivers: "Include Driver Syntax",
  useBuilders: "Use Builders (Java)",
} as const;

export interface ExportToLanguageFormProps {
  inputExpression: ExportInput;
  defaultLanguage?: OutputLanguage;
  uri?: string;
  namespace?: string;
  onClose?: () => void;
  onCopy?: (language: OutputLanguage, code: string, stageCount: number | undefined) => void;
  onError?: (message: string) => void;
  protectConnectionStrings?: boolean;
  uiComponents?: Partial<ExportUiComponents>;
  prettifyFn?: (text: string, language: "javascript") => string;
  hideInputSection?: boolean;
}

export function ExportToLanguageForm({
  inputExpression, defaultLanguage = "python", uri, namespace, onCopy, onError, protectConnectionStrings = false,
  uiComponents, prettifyFn, hideInputSection = false,
}: ExportToLanguageFormProps) {
  const ui = { ...DEFAULT_EXPORT_UI, ...uiComponents };
  const [outputLanguage, setOutputLanguage] = useState<OutputLanguage>(defaultLanguage);
  const [includeImports, setIncludeImports] = useState(false);
  const [includeDrivers, setIncludeDrivers] = useState(false);
  const [useBuilders, setUseBuilders] = useState(false);
  const buildersOffered = outputLanguage === "java" && inputExpression.exportMode === "Query";

  const result = useMemo(
    () =>
      transpileQuery({
        inputExpression, outputLanguage, includeImports, includeDrivers, useBuilders: useBuilders && buildersOffered,
        ...(uri !== undefined ? { uri } : {}), ...(namespace !== undefined ? { namespace } : {}), protectConnectionStrings,
      }),
    [inputExpression, outputLanguage, includeImports, includeDrivers, useBuilders, buildersOffered, uri, namespace, protectConnectionStrings],
  );
  const error = result.ok ? null : result.message || TRANSPILE_MESSAGES.unknown;

  const reported = useRef<string | null>(null);
  useEffect(() => {
    if (error !== null && reported.current !== error) onError?.(error);
    reported.current = error;
  }, [error, onError]);

  const input = getMainInputString(inputExpression);
  const isPipeline = inputExpression.exportMode === "Pipeline";
  const highlight = getLanguageDefinition(outputLanguage)?.highlightLanguage ?? "plaintext";
  const code = result.ok ? result.code : "";
  const copy = onCopy ? () => onCopy(outputLanguage, code, isPipeline ? countAggregationStages(input) : undefined) : undefined;

  return (
    <div className="tw-export-code" data-testid="export-to-language-form">
      {hideInputSection ? null : (
        <section aria-label={isPipeline ? EXPORT_FORM_TEXTS.aggregationHeading : EXPORT_FORM_TEXTS.queryHeading}>
          <h3>{isPipeline ? EXPORT_FORM_TEXTS.aggregationHeading : EXPORT_FORM_TEXTS.queryHeading}</h3>
          <ui.CodeBlockComponent
            code={prettifyFn ? prettifyFn(input, "javascript") : basicPrettify(input)}
            language="javascript"
            showLineNumbers
            maxHeight="min(55vh, 520px)"
            copyable={false}
          />
        </section>
      )}
      <section>
        <ui.LabelComponent htmlFor="export-code-language">{hideInputSection ? EXPORT_FORM_TEXTS.language : EXPORT_FORM_TEXTS.exportTo}</ui.LabelComponent>
        <ui.SelectComponent
          id="export-code-language"
          value={outputLanguage}
          placeholder={EXPORT_FORM_TEXTS.selectLanguage}
          options={SUPPORTED_LANGUAGES.map((language) => ({ value: language.id, label: language.displayName }))}
          onChange={(value) => {
            if (!getLanguageDefinition(value)) return;
            setOutputLanguage(value as OutputLanguage);
            // Leaving Java turns builders off, so they never apply unseen on a later return.
            if (value !== "java") setUseBuilders(false);
          }}
        />
        <div className="tw-export-code__options">
          <ui.CheckboxComponent id="export-code-imports" label={EXPORT_FORM_TEXTS.includeImports} checked={includeImports} onChange={setIncludeImports} />
          <ui.CheckboxComponent id="export-code-drivers" label={EXPORT_FORM_TEXTS.includeDrivers} checked={includeDrivers} onChange={setIncludeDrivers} />
          {buildersOffered ? (
            <ui.CheckboxComponent id="export-code-builders" label={EXPORT_FORM_TEXTS.useBuilders} checked={useBuilders} onChange={setUseBuilders} />
          ) : null}
        </div>
        {error !== null ? <ui.BannerComponent variant="danger">{error}</ui.BannerComponent> : null}
        <ui.CodeBlockComponent
          code={code}
          language={highlight}
          showLineNumbers
          maxHeight="min(55vh, 520px)"
          copyable={error === null && code !== ""}
          {...(copy ? { onCopy: copy } : {})}
        />
      </section>
    </div>
  );
}
