// What one translation collects beside its expression: the imports it needs and,
// for Go, the helper declarations its expression calls.
import type { BsonDocument, BsonValue } from "./shellValue.ts";

export type TranslatorTarget = "python" | "javascript" | "java" | "csharp" | "go" | "rust";

export class Emission {
  readonly imports = new Set<string>();
  readonly declarations = new Map<string, string>();

  need(...lines: string[]): void {
    for (const line of lines) this.imports.add(line);
  }

  declare(name: string, block: string): void {
    if (!this.declarations.has(name)) this.declarations.set(name, block);
  }
}

export interface TargetWriter {
  value(value: BsonValue, out: Emission): string;
  /** The top-level expression: Rust wraps documents in doc! and lists in vec!. */
  top?(value: BsonValue, out: Emission): string;
  /** Java's builders form of a filter. */
  builders?(filter: BsonDocument, out: Emission): string;
  /** The collected imports as the target writes them. */
  importText(out: Emission): string;
}

export const DATE_RANGE_MESSAGE = "Date is outside the supported year range for this output language.";

function utcFields(date: Date) {
  return {
    year: date.getUTCFullYear(),
    month: date.getUTCMonth() + 1,
    day: date.getUTCDate(),
    hour: date.getUTCHours(),
    minute: date.getUTCMinutes(),
    second: date.getUTCSeconds(),
    ms: date.getUTCMilliseconds(),
  };
}

/** A date as the target's own expression, from its UTC fields; throws for a year the language cannot hold. */
export function dateExpression(target: TranslatorTarget, date: Date, quote: (text: string) => string): string {
  const f = utcFields(date);
  const fields = `${f.year}, ${f.month}, ${f.day}, ${f.hour}, ${f.minute}, ${f.second}`;
  if ((target === "python" || target === "csharp") && (f.year < 1 || f.year > 9999)) throw new Error(DATE_RANGE_MESSAGE);
  switch (target) {
    case "javascript":
      return `new Date(${quote(date.toISOString())})`;
    case "python":
      return `datetime(${fields}, ${f.ms * 1000}, tzinfo=timezone.utc)`;
    case "java":
      return `new java.util.Date(${date.getTime()}L)`;
    case "csharp":
      return `new DateTime(${fields}, ${f.ms}, DateTimeKind.Utc)`;
    case "go":
      return `time.Date(${fields}, ${f.ms * 1000000}, time.UTC)`;
    case "rust":
      return `DateTime::parse_rfc3339_str(${quote(date.toISOString())})?`;
  }
}

/** The imports a target's date expression needs. */
export const DATE_IMPORTS: Record<TranslatorTarget, string[]> = {
  python: ["from datetime import datetime, timezone"],
  javascript: [],
  java: [],
  csharp: ["using System;"],
  go: ["time"],
  rust: ["use mongodb::bson::DateTime;"],
};

/** A double written so that each language reads a double: 1 becomes 1.0. */
export function doubleText(value: number): string {
  const text = String(value);
  return /[.eE]/.test(text) ? text : `${text}.0`;
}

export function base64Bytes(base64: string): number[] {
  return Array.from(atob(base64), (ch) => ch.charCodeAt(0));
}
