// Validation and reading of the query fields' object text, with the friendly wording the
// editors and dialogs show for the literal reader's messages.
import { parse as parseScript, tokenizer, tokTypes } from "acorn";
import { parseMongoObjectLiteral } from "../shellParser/index.ts";

export type QueryKind = "query" | "projection" | "sort";

export interface FieldSyntaxError {
  message: string;
  startLine: number;
  startColumn: number;
  endLine: number;
  endColumn: number;
}

export interface ValidationResult {
  isValid: boolean;
  error?: FieldSyntaxError;
}

export const SHELL_SYNTAX_ERROR = "Invalid shell syntax: unexpected or missing token";
export const SHELL_EMPTY_VALUE = "Invalid shell syntax: unexpected comma; missing value";

const KIND_PREFIX: Record<QueryKind, string> = { query: "Invalid query: ", projection: "Invalid projection: ", sort: "Invalid sort: " };

function cleanMessage(message: string): string {
  const cleaned = message
    .replace(/^Unexpected token\s*/, "")
    .replace(/^JSON\.parse:\s*/, "")
    .replace(/\s*in JSON at position \d+/, "")
    .trim();
  return cleaned === "" ? "Invalid syntax" : cleaned;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const FRIENDLY_TEXTS: Readonly<Record<string, string>> = {
  "Object properties cannot be empty": "Remove the extra comma between fields.",
  "Object properties must be separated by commas": "Add a comma between fields.",
  "Array entries cannot be empty": "Remove the extra comma in the array or enter a value.",
  "Constructor arguments cannot be empty": "Remove the extra comma in the constructor arguments.",
  "Constructor arguments must be separated by commas": "Add a comma between constructor arguments.",
  "Invalid MongoDB object syntax": "Check the commas, quotes, and brackets.",
  "Expected one literal value": "Enter one object with literal values.",
  "Expected an object, for example { field: value }; arrays and other values are not valid query objects": "Use an object such as { field: value }.",
  "Invalid string escape": "Check the string escape sequences.",
  "Expected a finite numeric literal": "Enter a finite numeric value.",
  "Expected a numeric literal": "Enter a numeric value.",
  "Integer is outside its BSON integer range": "The value is outside the supported BSON integer range.",
  "NumberInt expects an integer": "NumberInt needs a whole number.",
  "NumberLong expects an integer": "NumberLong needs a whole number.",
  "NumberInt is outside its BSON integer range": "NumberInt must be between -2147483648 and 2147483647.",
  "NumberLong is outside its BSON integer range": "NumberLong must be between -9223372036854775808 and 9223372036854775807.",
  "NumberDecimal expects a decimal string or number": "NumberDecimal needs a valid decimal value.",
  "ObjectId expects a string of 24 hexadecimal characters": "ObjectId must contain exactly 24 hexadecimal characters.",
  "Date expects an ISO date string or milliseconds": "Use a date string or milliseconds for the date.",
  "Date expects a valid date string or milliseconds": "Enter a valid date string or milliseconds.",
  "Date expects valid literal components": "Enter valid date components.",
  "Date components must be literal values": "Use literal values for the date components.",
  "Invalid date format": "Enter a valid date.",
  "Use literal query values; JavaScript expressions are not supported": "Use literal values; JavaScript expressions cannot be used here.",
  "Only BSON literal constructors are supported": "Use a supported BSON constructor with literal values.",
};

const FRIENDLY_PREFIX = /^(?:Invalid (query|projection|sort)(?: syntax)?: |Invalid JSON format[.:]\s*)/;

export function friendlyParseMessage(message: string): string {
  let rest = message;
  let kind: string | null = null;
  let stripped = false;
  for (let match = FRIENDLY_PREFIX.exec(rest); match; match = FRIENDLY_PREFIX.exec(rest)) {
    if (match[1] && kind === null) kind = match[1];
    rest = rest.slice(match[0].length);
    stripped = true;
  }
  if (!stripped) return message;
  const friendly = Object.hasOwn(FRIENDLY_TEXTS, rest) ? FRIENDLY_TEXTS[rest] : undefined;
  if (friendly === undefined) return message;
  return `${kind ? `Invalid ${kind}:` : "Invalid JSON format."} ${friendly}`;
}

const SORT_WORDS: Record<string, number> = { asc: 1, ascending: 1, desc: -1, descending: -1 };

function readObject(text: string): Record<string, unknown> {
  if (text.trim() === "") return {};
  try {
    return parseMongoObjectLiteral(text);
  } catch (error) {
    throw new Error(`Invalid query syntax: ${messageOf(error)}`, { cause: error });
  }
}

const withoutQueryPrefix = (message: string) => message.replace(/^Invalid query syntax: /, "");

function isBlankOrEmpty(text: string): boolean {
  const trimmed = text.trim();
  return trimmed === "" || trimmed === "{}";
}

const SHOW_TARGETS = ["dbs", "databases", "collections", "tables", "users", "roles", "profile", "log", "logs"];

function blankComments(text: string): string {
  let out = text;
  try {
    parseScript(text, {
      ecmaVersion: "latest",
      allowAwaitOutsideFunction: true,
      onComment: (_block, _t, start, end) => {
        out = out.slice(0, start) + " ".repeat(end - start) + out.slice(end);
      },
    });
  } catch {
    // comments before the error were blanked as they were read
  }
  return out;
}

function shellErrorPosition(text: string): { position: number; message: string } | null {
  let errorAt: number | null = null;
  try {
    parseScript(text, { ecmaVersion: "latest", sourceType: "script", allowAwaitOutsideFunction: true, allowReturnOutsideFunction: true });
  } catch (error) {
    errorAt = (error as { pos?: number }).pos ?? 0;
  }
  if (errorAt === null) return null;
  // A comma right after "(", "{" or another comma before the error is the likelier fault.
  let previous: string | null = null;
  try {
    for (const token of tokenizer(text, { ecmaVersion: "latest" })) {
      if (token.start > errorAt) break;
      const label = token.type.label;
      if (token.type === tokTypes.comma && (previous === "(" || previous === "{" || previous === ",")) {
        return { position: token.start, message: SHELL_EMPTY_VALUE };
      }
      previous = label;
    }
  } catch {
    // unreadable token: the error position stands
  }
  return { position: errorAt, message: SHELL_SYNTAX_ERROR };
}

export const MongoQueryValidator = {
  validateWithDetails(text: string, kind: QueryKind): ValidationResult {
    if (isBlankOrEmpty(text)) return { isValid: true };
    try {
      readObject(text.trim());
      return { isValid: true };
    } catch (error) {
      const message = cleanMessage(withoutQueryPrefix(messageOf(error)));
      const length = text.length;
      const at = /\b(?:position|column)\s+(\d+)/i.exec(message);
      const start = at ? Math.max(1, Number(at[1])) : 1;
      const end = at ? Math.min(start + 10, length + 1) : length + 1;
      return { isValid: false, error: { message: KIND_PREFIX[kind] + message, startLine: 1, endLine: 1, startColumn: start, endColumn: end } };
    }
  },

  validateQuery(text: string): Record<string, unknown> {
    return readObject(text);
  },

  validateProjection(text: string): Record<string, unknown> {
    try {
      return readObject(text);
    } catch (error) {
      throw new Error(`Invalid projection syntax: ${withoutQueryPrefix(messageOf(error))}`, { cause: error });
    }
  },

  validateSort(text: string): Record<string, unknown> {
    let sort: Record<string, unknown>;
    try {
      sort = readObject(text);
    } catch (error) {
      throw new Error(`Invalid sort syntax: ${withoutQueryPrefix(messageOf(error))}`, { cause: error });
    }
    for (const key of Object.keys(sort)) {
      const value = sort[key];
      if (typeof value === "string") {
        const word = value.toLowerCase();
        if (Object.hasOwn(SORT_WORDS, word)) sort[key] = SORT_WORDS[word];
      }
    }
    return sort;
  },

  parseQuery(text: string, fallback: Record<string, unknown> = {}): Record<string, unknown> {
    return MongoQueryValidator.readOr(text, fallback, MongoQueryValidator.validateQuery);
  },
  parseProjection(text: string, fallback: Record<string, unknown> = {}): Record<string, unknown> {
    return MongoQueryValidator.readOr(text, fallback, MongoQueryValidator.validateProjection);
  },
  parseSort(text: string, fallback: Record<string, unknown> = {}): Record<string, unknown> {
    return MongoQueryValidator.readOr(text, fallback, MongoQueryValidator.validateSort);
  },
  readOr(text: string, fallback: Record<string, unknown>, read: (text: string) => Record<string, unknown>) {
    if (text.trim() === "") return fallback;
    try {
      return read(text);
    } catch {
      return fallback;
    }
  },

  validateShellSyntax(text: string): ValidationResult {
    if (text.trim() === "") return { isValid: true };
    const bare = blankComments(text).trim().replace(/;$/, "").trim();
    const words = bare.split(/\s+/);
    if (words.length === 2 && words[0] === "use" && /^[^\s;]+$/.test(words[1] ?? "")) return { isValid: true };
    if (words.length === 2 && words[0] === "show" && SHOW_TARGETS.includes(words[1] ?? "")) return { isValid: true };
    const found = shellErrorPosition(text);
    if (!found) return { isValid: true };
    const lineStart = text.lastIndexOf("\n", found.position - 1) + 1;
    const line = text.slice(0, found.position).split("\n").length;
    const column = found.position - lineStart + 1;
    return { isValid: false, error: { message: found.message, startLine: line, endLine: line, startColumn: column, endColumn: column + 1 } };
  },
};
