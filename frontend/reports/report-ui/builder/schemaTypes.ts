// Chip colours of dataset column types, and the schema as copied text.
export interface SchemaFieldInfo {
  name: string;
  type: string;
}

export const DATA_TYPE_COLORS = {
  string: { background: "#dcfce7", color: "#166534" },
  number: { background: "#dbeafe", color: "#1e40af" },
  date: { background: "#f3e8ff", color: "#6b21a8" },
  boolean: { background: "#fef9c3", color: "#854d0e" },
  default: { background: "#f3f4f6", color: "#374151" },
} as const;

const FAMILIES: [keyof typeof DATA_TYPE_COLORS, string[]][] = [
  ["string", ["varchar", "string", "text"]],
  ["number", ["int", "decimal", "double", "float"]],
  ["date", ["date", "timestamp", "time"]],
  ["boolean", ["boolean", "bool"]],
];

export function getDataTypeColor(type: string) {
  const lower = type.toLowerCase();
  const family = FAMILIES.find(([, words]) => words.some((word) => lower.includes(word)));
  return DATA_TYPE_COLORS[family?.[0] ?? "default"];
}

export function formatSchemaForCopy(fields: readonly SchemaFieldInfo[]): string {
  return fields.map((field) => `${field.name} (${field.type})`).join(", ");
}

export async function copyToClipboard(text: string, onSuccess?: () => void, onFailure?: (error: unknown) => void): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    onSuccess?.();
  } catch (error) {
    console.error("Failed to copy to clipboard:", error);
    onFailure?.(error);
  }
}
