// The import tab's texts and the rules its form follows, apart from the view so tests can read them.
import type { ImportPlanConfig, ImportStartConfig } from "../stores/importStore.ts";

export type ImportFormat = "CSV" | "EXCEL" | "JSON";
export const IMPORT_FORMATS: readonly ImportFormat[] = ["CSV", "EXCEL", "JSON"];

interface FormatTexts {
  title: string;
  description: string;
  features: readonly string[];
  cardLabel: string;
  configTitle: string;
  chooseLabel: string;
  accept: string;
  /** The format's word in "Importing {word} to {collection}" and the analysis fallback. */
  word: string;
}

export const FORMAT_TEXTS: Record<ImportFormat, FormatTexts> = {
  CSV: {
    title: "CSV Import",
    description: "Import data from CSV files",
    features: ["Support for various delimiters", "Field type detection", "Custom field mapping"],
    cardLabel: "Import CSV files",
    configTitle: "CSV Import Configuration",
    chooseLabel: "Choose CSV file",
    accept: ".csv",
    word: "CSV",
  },
  EXCEL: {
    title: "Excel Import",
    description: "Import data from Excel files",
    features: ["Import .xlsx workbooks", "Field type detection", "Custom field mapping"],
    cardLabel: "Import EXCEL files",
    configTitle: "Excel Import Configuration",
    chooseLabel: "Choose Excel file",
    accept: ".xlsx",
    word: "Excel",
  },
  JSON: {
    title: "JSON Import",
    description: "Import data from JSON files",
    features: ["Nested document support", "Array handling", "EJSON compatibility"],
    cardLabel: "Import JSON files",
    configTitle: "JSON Import Configuration",
    chooseLabel: "Choose JSON file",
    accept: ".json",
    word: "JSON",
  },
};

export const IMPORT_TEXTS = {
  heading: "Import Data",
  reset: "Reset import",
  collection: "Collection:",
  collectionPlaceholder: "Enter collection name",
  delimiter: "Delimiter:",
  jsonType: "JSON Type:",
  insertMode: "Insert Mode:",
  insertModePlaceholder: "Select insertion mode",
  chooseFile: "Choose File",
  selected: "Selected:",
  removeFile: "Remove selected file",
  analyze: "Analyze Import",
  analyzing: "Analyzing...",
  analysisFailed: "Analysis Failed",
  fieldTypes: "Field Types",
  fieldTypesHint: "All fields are imported. You can customize their types below.",
  columns: ["Field Name", "Type", "Sample"],
  auto: "Auto — preserve source values",
  preview: "Preview",
  previewLabel: "Import document preview",
  start: "Start Import",
  importing: "Importing...",
  importFailed: "Import Failed",
  unknownError: "Unknown error occurred",
  missing: "(missing)",
} as const;

export const analysisFallback = (format: ImportFormat) =>
  `Failed to analyze the ${FORMAT_TEXTS[format].word} file. Please check if the file format is valid.`;
export const taskTitle = (format: ImportFormat, collection: string) => `Importing ${FORMAT_TEXTS[format].word} to ${collection}`;
export const typeSelectLabel = (field: string) => `Type for ${field}`;

export const IMPORT_MODES = [
  { value: "override", label: "Overwrite existing documents" },
  { value: "skip", label: "Skip existing documents" },
  { value: "create_new", label: "Create new documents" },
  { value: "merge", label: "Merge with existing documents" },
] as const;
export const DEFAULT_IMPORT_MODE = "skip";

export const DELIMITERS = [
  { value: "COMMA", label: "Comma (,)" },
  { value: "TAB", label: "Tab (\\t)" },
  { value: "SEMICOLON", label: "Semicolon (;)" },
  { value: "PIPE", label: "Pipe (|)" },
] as const;
export const DEFAULT_DELIMITER = "COMMA";

export const JSON_TYPES = [
  { value: "documents", label: "Documents Array" },
  { value: "single", label: "Single Document" },
  { value: "lines", label: "JSON Lines" },
] as const;
export const DEFAULT_JSON_TYPE = "documents";

const TYPE_LABELS: Record<string, string> = {
  string: "String",
  integer: "Integer",
  number: "Number",
  boolean: "Boolean",
  date: "Date",
  ObjectId: "ObjectID",
  object: "Object",
  array: "Array",
  binData: "Binary",
  null: "Null",
};

/** The types a field can be forced to, in the select's order. */
export const FORCED_TYPES = ["string", "integer", "number", "boolean", "date", "ObjectId"] as const;

export function typeLabel(type: string): string {
  return TYPE_LABELS[type] ?? `${type} (detected)`;
}

export const AUTO = "auto";

export interface TypeOption {
  value: string;
  label: string;
}

/** Auto, the six types, and the detected type marked as such when it is none of them. */
export function typeOptions(detected: string): TypeOption[] {
  const options: TypeOption[] = [{ value: AUTO, label: IMPORT_TEXTS.auto }];
  for (const type of FORCED_TYPES) options.push({ value: type, label: TYPE_LABELS[type] as string });
  if (!(FORCED_TYPES as readonly string[]).includes(detected)) {
    const label = TYPE_LABELS[detected];
    options.push({ value: detected, label: label ? `${label} (detected)` : typeLabel(detected) });
  }
  return options;
}

/** What the select shows while the field is on auto. */
export const autoReading = (detected: string) => `Auto · ${typeLabel(detected)}`;

/** The sample cell: the first sample value as the table shows it. */
export function sampleText(values: readonly unknown[] | undefined): string {
  if (!values || values.length === 0 || values[0] === undefined) return IMPORT_TEXTS.missing;
  const value = values[0];
  if (value === null) return "null";
  if (value === "") return '""';
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

export interface ImportFormState {
  collection: string;
  delimiter: string;
  importMode: string;
  jsonType: string;
  typeConversions: Record<string, string>;
}

/** The analysis request's config for a format. */
export function planConfig(format: ImportFormat, form: ImportFormState): ImportPlanConfig {
  const base = { collection_name: form.collection, import_mode: form.importMode };
  switch (format) {
    case "CSV":
      return { file_format: "CSV", ...base, delimiter: form.delimiter };
    case "JSON":
      return { file_format: "JSON", ...base, json_type: form.jsonType };
    case "EXCEL":
      return { file_format: "EXCEL", ...base };
  }
}

/** The start request's config: JSON Lines are "JSONL" here only. */
export function startConfig(format: ImportFormat, form: ImportFormState): ImportStartConfig {
  const base = { collection_name: form.collection, import_mode: form.importMode };
  const type_conversions = { ...form.typeConversions };
  switch (format) {
    case "CSV":
      return { file_format: "CSV", ...base, delimiter: form.delimiter, type_conversions };
    case "JSON":
      return { file_format: form.jsonType === "lines" ? "JSONL" : "JSON", ...base, json_type: form.jsonType, type_conversions };
    case "EXCEL":
      return { file_format: "EXCEL", ...base, type_conversions };
  }
}

/** For CSV and Excel a changed collection, delimiter or mode asks for a new analysis; JSON keeps it. */
export const changeClearsPlan = (format: ImportFormat) => format !== "JSON";
