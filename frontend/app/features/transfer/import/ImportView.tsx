import { useRef, useState, type KeyboardEvent } from "react";
import { formatBytes } from "../../../shared/shellSettings/shellSettingsService.ts";
import { useImportStore, type ImportPlan } from "../stores/importStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Table } from "../../../shared/ui/Table.tsx";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { analyzeImport, startImportTask } from "./importActions.ts";
import {
  AUTO,
  DEFAULT_DELIMITER,
  DEFAULT_IMPORT_MODE,
  DEFAULT_JSON_TYPE,
  DELIMITERS,
  FORMAT_TEXTS,
  IMPORT_FORMATS,
  IMPORT_MODES,
  IMPORT_TEXTS as T,
  JSON_TYPES,
  autoReading,
  changeClearsPlan,
  sampleText,
  typeOptions,
  typeSelectLabel,
  type ImportFormat,
  type ImportFormState,
} from "./importForm.ts";
import "./import.css";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

const activateOnKey = (run: () => void) => (event: KeyboardEvent) => {
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    run();
  }
};

export default function ImportView({ tab }: TabViewProps) {
  const { id: tabId, connectionId, database } = tab;
  const plan = useImportStore((s) => s.importPlan);
  const [format, setFormat] = useState<ImportFormat | null>(null);
  const [collection, setCollection] = useState("");
  const [file, setFile] = useState<File | null>(null);
  const [delimiter, setDelimiter] = useState<string>(DEFAULT_DELIMITER);
  const [importMode, setImportMode] = useState<string>(DEFAULT_IMPORT_MODE);
  const [jsonType, setJsonType] = useState<string>(DEFAULT_JSON_TYPE);
  const [typeConversions, setTypeConversions] = useState<Record<string, string>>({});
  const [analyzing, setAnalyzing] = useState(false);
  const [starting, setStarting] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  const clearPlan = () => {
    useImportStore.getState().setImportPlan(null);
    setTypeConversions({});
  };

  const resetAll = () => {
    setFormat(null);
    setCollection("");
    setFile(null);
    clearPlan();
  };

  const choose = (next: ImportFormat) => {
    setFormat(next);
    setCollection("");
    setFile(null);
    clearPlan();
  };

  // CSV and Excel plans depend on these settings; a JSON plan survives them.
  const changeSetting = (apply: () => void) => {
    apply();
    if (format && changeClearsPlan(format)) clearPlan();
  };

  const form: ImportFormState = { collection, delimiter, importMode, jsonType, typeConversions };
  const ready = Boolean(file && collection.trim());

  const analyze = async () => {
    if (!format || !file) return;
    setAnalyzing(true);
    try {
      const { jsonType: analysedAs } = await analyzeImport({ connectionId, database, format, file, form });
      if (analysedAs !== jsonType) setJsonType(analysedAs);
    } finally {
      setAnalyzing(false);
    }
  };

  const start = async () => {
    if (!format || !file) return;
    setStarting(true);
    try {
      if (await startImportTask({ connectionId, database, format, file, form })) resetAll();
    } finally {
      setStarting(false);
    }
  };

  const setFieldType = (field: string, type: string) => {
    const next = { ...typeConversions };
    if (type === AUTO) delete next[field];
    else next[field] = type;
    setTypeConversions(next);
  };

  return (
    <div className="tw-import-view" data-testid={`import-view-${tabId}`}>
      <div className="tw-import-view__heading">
        <h2>{T.heading}</h2>
        {format ? (
          <Button type="button" variant="outline" size="sm" onClick={resetAll}>
            {T.reset}
          </Button>
        ) : null}
      </div>

      <div className="tw-import-view__cards">
        {IMPORT_FORMATS.map((kind) => {
          const texts = FORMAT_TEXTS[kind];
          return (
            <div
              key={kind}
              role="button"
              tabIndex={0}
              aria-label={texts.cardLabel}
              aria-pressed={format === kind}
              className={`tw-import-card${format === kind ? " tw-import-card--chosen" : ""}`}
              onClick={() => choose(kind)}
              onKeyDown={activateOnKey(() => choose(kind))}
            >
              <h3>{texts.title}</h3>
              <p>{texts.description}</p>
              <ul>
                {texts.features.map((feature) => (
                  <li key={feature}>{feature}</li>
                ))}
              </ul>
            </div>
          );
        })}
      </div>

      {format ? (
        <section className="tw-import-form" aria-label={FORMAT_TEXTS[format].configTitle}>
          <h3>{FORMAT_TEXTS[format].configTitle}</h3>
          <div className="tw-import-form__row">
            <label htmlFor={`${tabId}-collection`}>{T.collection}</label>
            <Input
              id={`${tabId}-collection`}
              placeholder={T.collectionPlaceholder}
              value={collection}
              onChange={(event) => changeSetting(() => setCollection(event.target.value))}
            />
          </div>
          {format === "CSV" ? (
            <ChoiceRow
              id={`${tabId}-delimiter`}
              label={T.delimiter}
              value={delimiter}
              choices={DELIMITERS}
              onChange={(value) => changeSetting(() => setDelimiter(value))}
            />
          ) : null}
          {format === "JSON" ? (
            <ChoiceRow id={`${tabId}-json-type`} label={T.jsonType} value={jsonType} choices={JSON_TYPES} onChange={setJsonType} />
          ) : null}
          <ChoiceRow
            id={`${tabId}-mode`}
            label={T.insertMode}
            placeholder={T.insertModePlaceholder}
            value={importMode}
            choices={IMPORT_MODES}
            onChange={(value) => changeSetting(() => setImportMode(value))}
          />

          <div className="tw-import-form__row">
            <Button
              type="button"
              variant="outline"
              aria-label={FORMAT_TEXTS[format].chooseLabel}
              onClick={() => chooser.current?.click()}
            >
              {T.chooseFile}
            </Button>
            <input
              ref={chooser}
              type="file"
              hidden
              accept={FORMAT_TEXTS[format].accept}
              data-testid="import-file-input"
              onChange={(event) => {
                const chosen = event.target.files?.[0] ?? null;
                // emptied so that choosing the same file again reloads it
                event.target.value = "";
                if (!chosen) return;
                setFile(chosen);
                clearPlan();
              }}
            />
            {file ? (
              <span className="tw-import-form__file">
                {T.selected} {file.name} ({formatBytes(file.size)})
                <Button
                  type="button"
                  variant="ghost"
                  size="sm"
                  aria-label={T.removeFile}
                  onClick={() => {
                    setFile(null);
                    clearPlan();
                  }}
                >
                  <CloseIcon />
                </Button>
              </span>
            ) : null}
          </div>

          <div className="tw-import-form__actions">
            <Button type="button" disabled={!ready || analyzing} onClick={() => void analyze()}>
              {analyzing ? T.analyzing : T.analyze}
            </Button>
          </div>

          {plan ? <PlanDetails plan={plan} typeConversions={typeConversions} onType={setFieldType} /> : null}

          <div className="tw-import-form__actions">
            <Button type="button" disabled={!ready || starting} onClick={() => void start()}>
              {starting ? T.importing : T.start}
            </Button>
          </div>
        </section>
      ) : null}
    </div>
  );
}

function ChoiceRow({
  id,
  label,
  placeholder,
  value,
  choices,
  onChange,
}: {
  id: string;
  label: string;
  placeholder?: string;
  value: string;
  choices: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}) {
  return (
    <div className="tw-import-form__row">
      <label htmlFor={id}>{label}</label>
      <select id={id} className="tw-import-form__select" value={value} onChange={(event) => onChange(event.target.value)}>
        {placeholder ? (
          <option value="" disabled>
            {placeholder}
          </option>
        ) : null}
        {choices.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
    </div>
  );
}

function PlanDetails({
  plan,
  typeConversions,
  onType,
}: {
  plan: ImportPlan;
  typeConversions: Record<string, string>;
  onType: (field: string, type: string) => void;
}) {
  return (
    <>
      <h4>{T.fieldTypes}</h4>
      <p>{T.fieldTypesHint}</p>
      <Table>
        <thead>
          <tr>
            {T.columns.map((column) => (
              <th key={column}>{column}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {Object.entries(plan.detected_fields ?? {}).map(([field, detected]) => {
            const chosen = typeConversions[field] ?? AUTO;
            return (
              <tr key={field}>
                <td>{field}</td>
                <td>
                  <select
                    className="tw-import-form__select"
                    aria-label={typeSelectLabel(field)}
                    value={chosen}
                    onChange={(event) => onType(field, event.target.value)}
                  >
                    {typeOptions(detected.type).map((option) => (
                      <option key={option.value} value={option.value}>
                        {option.value === AUTO && chosen === AUTO ? autoReading(detected.type) : option.label}
                      </option>
                    ))}
                  </select>
                </td>
                <td className="tw-import-form__sample">{sampleText(detected.sample_values)}</td>
              </tr>
            );
          })}
        </tbody>
      </Table>
      <h4>{T.preview}</h4>
      <pre className="tw-import-form__preview" role="region" aria-label={T.previewLabel}>
        {JSON.stringify(plan.sample_docs ?? [], null, 2)}
      </pre>
    </>
  );
}
