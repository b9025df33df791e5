// The two forms of a collection tab's find query: the text of the five fields and the visual
// model of the builder, converted both ways with typed condition values. A text the model
// cannot express is refused with a message, never approximated.
import { nanoid } from "nanoid";
import { MongoQueryValidator } from "../../shared/codeEditor/queryValidator.ts";

export const FIELD_TYPES = ["string", "number", "integer", "boolean", "date", "objectId", "regex", "binary", "decimal128", "null", "timestamp"] as const;
export type FieldType = (typeof FIELD_TYPES)[number];
export const OPERATORS = ["eq", "ne", "gt", "gte", "lt", "lte", "in", "nin"] as const;
export type Operator = (typeof OPERATORS)[number];
export type IntegerKind = "$numberInt" | "$numberLong";

export interface Condition {
  id: string;
  field: string;
  operator: Operator | "=";
  value: string;
  fieldType: FieldType;
  regexFlags?: string;
  bsonIntegerKind?: IntegerKind;
}

export interface ConditionGroup {
  id: string;
  optr: "AND" | "OR";
  conditions: Array<Condition | ConditionGroup>;
}

export interface SortEntry {
  id: string;
  field: string;
  direction: "ascending" | "descending";
}

export interface ProjectionEntry {
  id: string;
  field: string;
  include: boolean;
}

export interface VisualQuery {
  match: ConditionGroup;
  sort: SortEntry[];
  projection: ProjectionEntry[];
  limit: string;
  skip: string;
  comment?: unknown;
}

export interface TypedValue {
  __mongodb_type: true;
  type: "regex" | "integer" | "date" | "objectId" | "decimal128" | "timestamp" | "binary";
  value: string;
  extraParam?: string | boolean;
}

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

export const TYPE_LABELS: Record<FieldType, string> = {
  string: "String",
  number: "Number",
  integer: "Integer",
  boolean: "Boolean",
  date: "Date",
  objectId: "ObjectId",
  regex: "RegEx",
  binary: "Binary",
  decimal128: "Decimal128",
  null: "Null",
  timestamp: "Timestamp",
};

export const CODEC_TEXTS = {
  regexFlags: "Enter unique supported regular expression flags.",
  blank: (type: FieldType) => `Enter a ${typeLabel(type)} value.`,
  finiteNumber: "Enter a finite number.",
  useInteger: "Use Integer for an exact 64-bit integer.",
  wholeInteger: "Enter a whole integer without a fraction.",
  integerRange: "Enter an integer within the signed 64-bit range.",
  boolean: "Choose true or false.",
  date: "Enter a valid date and time.",
  objectId: "Enter an ObjectId with exactly 24 hexadecimal characters.",
  decimal: "Enter a valid decimal value.",
  timestamp: "Enter timestamp seconds as a whole number from 0 to 4294967295.",
  count: (name: "Limit" | "Skip") => `Enter ${name} as a non-negative whole number.`,
  projectionMix: "Include or exclude projection fields consistently; only _id can use the opposite choice.",
  unreadableText: "Complete a valid query, projection, and sort in the text fields above.",
  projectionOrSort: "This projection or sort needs to be edited in the text fields above.",
  logicalGroup: "This logical group needs to be edited in the query text above.",
  keyCondition: (key: string) => `The ${key || "empty field"} condition needs to be edited in the query text above.`,
  regexCondition: (field: string) => `The regular expression on “${field}” needs to be edited in the query text above.`,
  fieldCondition: (field: string) => `The condition on “${field}” needs to be edited in the query text above.`,
  fieldAndOperator: "Use a field name and a supported comparison operator.",
  jsonList: "Enter a JSON array for an in or not-in condition.",
  integerKind: "Choose a supported BSON integer type.",
  originalRange: "Enter an integer within its original BSON range.",
} as const;

type Json = Record<string, unknown>;
const ok = <T>(value: T): Outcome<T> => ({ ok: true, value });
const err = <T>(error: string): Outcome<T> => ({ ok: false, error });
const isPlainObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date) && !(value instanceof RegExp);
const singleKey = (value: Json): string | null => {
  const keys = Object.keys(value);
  return keys.length === 1 ? keys[0]! : null;
};

export const newItemId = () => nanoid(10);
export const emptyGroup = (optr: "AND" | "OR" = "AND"): ConditionGroup => ({ id: newItemId(), optr, conditions: [] });
export const emptyVisualQuery = (): VisualQuery => ({ match: emptyGroup(), sort: [], projection: [], limit: "", skip: "" });
export const isGroup = (item: Condition | ConditionGroup): item is ConditionGroup => "optr" in item;

export function typeLabel(type: string): string {
  return Object.hasOwn(TYPE_LABELS, type) ? TYPE_LABELS[type as FieldType] : TYPE_LABELS.string;
}

const typed = (type: TypedValue["type"], value: string, extraParam?: string | boolean): TypedValue =>
  extraParam === undefined ? { __mongodb_type: true, type, value } : { __mongodb_type: true, type, value, extraParam };
export const isTypedValue = (value: unknown): value is TypedValue => isPlainObject(value) && value.__mongodb_type === true;

// --- value readers

const DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;
const INT32_MIN = -(2n ** 31n);
const INT32_MAX = 2n ** 31n - 1n;
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;
const TIMESTAMP_MAX = 4294967295n;
const REGEX_FLAG_SET = /^[gimuy]*$/;

function flagsAreValid(flags: string): boolean {
  if (!REGEX_FLAG_SET.test(flags) || new Set(flags).size !== flags.length) return false;
  try {
    new RegExp("", flags);
    return true;
  } catch {
    return false;
  }
}

function patternCompiles(pattern: string, flags: string): boolean {
  try {
    new RegExp(pattern, flags);
    return true;
  } catch {
    return false;
  }
}

const isLeapYear = (year: number) => (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** The UTC date a text stands for, refusing calendar days that do not exist (the engine would roll them over). */
function readDate(text: string): Date | null {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return null;
  const ymd = /^([+-]?\d{1,6})-(\d{1,2})-(\d{1,2})/.exec(text);
  if (ymd) {
    let year = Number(ymd[1]);
    const month = Number(ymd[2]);
    const day = Number(ymd[3]);
    if (year < 100) year += 400;
    if (month < 1 || month > 12) return null;
    const days = month === 2 && isLeapYear(year) ? 29 : DAYS_IN_MONTH[month - 1]!;
    if (day < 1 || day > days) return null;
  }
  return date;
}

export function coerceConditionValue(text: string, type: string, flags = ""): Outcome<unknown> {
  if (type === "string") return ok(text ?? "");
  if (type === "null") return ok(null);
  if (type === "regex") return flagsAreValid(flags) ? ok(typed("regex", text, flags)) : err(CODEC_TEXTS.regexFlags);
  if (type === "binary") return ok(typed("binary", text));
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return err(CODEC_TEXTS.blank(type as FieldType));
  switch (type) {
    case "number": {
      const value = Number(trimmed);
      if (!DECIMAL.test(trimmed) || !Number.isFinite(value)) return err(CODEC_TEXTS.finiteNumber);
      if (Number.isInteger(value) && Math.abs(value) > Number.MAX_SAFE_INTEGER) return err(CODEC_TEXTS.useInteger);
      return ok(value);
    }
    case "integer": {
      if (!/^[+-]?\d+$/.test(trimmed)) return err(CODEC_TEXTS.wholeInteger);
      const value = BigInt(trimmed);
      if (value < INT64_MIN || value > INT64_MAX) return err(CODEC_TEXTS.integerRange);
      return ok(typed("integer", value.toString(), value < INT32_MIN || value > INT32_MAX));
    }
    case "boolean":
      if (trimmed === "true") return ok(true);
      if (trimmed === "false") return ok(false);
      return err(CODEC_TEXTS.boolean);
    case "date": {
      const date = readDate(trimmed);
      return date ? ok(typed("date", date.toISOString())) : err(CODEC_TEXTS.date);
    }
    case "objectId":
      return /^[0-9a-fA-F]{24}$/.test(trimmed) ? ok(typed("objectId", trimmed)) : err(CODEC_TEXTS.objectId);
    case "decimal128":
      return DECIMAL.test(trimmed) || /^[+-]?(?:infinity|nan)$/i.test(trimmed) ? ok(typed("decimal128", trimmed)) : err(CODEC_TEXTS.decimal);
    case "timestamp":
      return /^\d+$/.test(trimmed) && BigInt(trimmed) <= TIMESTAMP_MAX ? ok(typed("timestamp", BigInt(trimmed).toString())) : err(CODEC_TEXTS.timestamp);
    default:
      return ok(text);
  }
}

function countText(text: string, name: "Limit" | "Skip"): Outcome<string> {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return ok("");
  if (!/^\d+$/.test(trimmed) || !Number.isSafeInteger(Number(trimmed))) return err(CODEC_TEXTS.count(name));
  return ok(String(Number(trimmed)));
}

function projectionIsConsistent(projection: Json): boolean {
  const choices = new Set(Object.entries(projection).filter(([field]) => field !== "_id").map(([, value]) => value === 1 || value === true));
  return choices.size <= 1;
}

// --- shell text writer

const quote = (text: unknown) => JSON.stringify(String(text));

function dateText(inner: unknown): string | null {
  if (typeof inner === "string") return inner;
  if (typeof inner === "number") return new Date(inner).toISOString();
  if (isPlainObject(inner) && singleKey(inner) === "$numberLong") return new Date(Number(inner.$numberLong)).toISOString();
  return null;
}

function writeTypedValue(value: TypedValue): string {
  switch (value.type) {
    case "objectId":
      return `ObjectId(${quote(value.value)})`;
    case "date":
      return `ISODate(${quote(value.value)})`;
    case "regex":
      return `{"$regex": ${quote(value.value)}, "$options": ${quote(value.extraParam ?? "")}}`;
    case "decimal128":
      return `NumberDecimal(${quote(value.value)})`;
    case "integer":
      return value.extraParam === true ? `NumberLong(${quote(value.value)})` : `NumberInt(${quote(value.value)})`;
    // The field reader knows no BinData or Timestamp constructor, so these stay Extended JSON,
    // which it reads and the backend decodes.
    case "binary":
      return `{"$binary": {"base64": ${quote(value.value)}, "subType": "00"}}`;
    case "timestamp":
      return `{"$timestamp": {"t": ${value.value}, "i": 1}}`;
  }
}

// Extended JSON values that the field reader can read back as shell constructors.
function writeExtendedJson(value: Json): string | null {
  const key = singleKey(value);
  if (key === null) return null;
  const inner = value[key];
  switch (key) {
    case "$oid":
    case "$objectId":
      return typeof inner === "string" ? `ObjectId(${quote(inner)})` : null;
    case "$date": {
      const text = dateText(inner);
      return text === null ? null : `ISODate(${quote(text)})`;
    }
    case "$numberInt":
      return `NumberInt(${quote(inner)})`;
    case "$numberLong":
      return `NumberLong(${quote(inner)})`;
    case "$numberDecimal":
      return `NumberDecimal(${quote(inner)})`;
    default:
      return null;
  }
}

function writeValue(value: unknown): string {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? "null" : `ISODate(${quote(value.toISOString())})`;
  if (value instanceof RegExp) return `{"$regex": ${quote(value.source)}, "$options": ${quote(value.flags)}}`;
  if (Array.isArray(value)) return "[" + value.map((item) => (item === undefined ? "null" : writeValue(item))).join(", ") + "]";
  if (isTypedValue(value)) return writeTypedValue(value);
  if (isPlainObject(value)) {
    const constructor = writeExtendedJson(value);
    if (constructor !== null) return constructor;
    const members = Object.entries(value).filter(([, member]) => member !== undefined);
    return "{" + members.map(([key, member]) => `${JSON.stringify(key)}: ${writeValue(member)}`).join(", ") + "}";
  }
  if (typeof value === "bigint") return value.toString();
  return JSON.stringify(value) ?? "null";
}

/** A query object in the shell syntax the query fields read: JSON with typed values as constructors. */
export function toShellObjectText(object: unknown): string {
  if (isPlainObject(object) && Object.keys(object).length === 0) return "{}";
  return writeValue(object);
}

// --- type helpers

const TEXT_TYPE_RULES: Array<[RegExp, FieldType]> = [
  [/^ObjectId\(.*\)$/s, "objectId"],
  [/^[0-9a-fA-F]{24}$/, "objectId"],
  [/^(?:ISODate|Date)\(.*\)$/s, "date"],
  [/^\/.*\/[a-z]*$/s, "regex"],
  [/^BinData\(.*\)$/s, "binary"],
  [/^NumberDecimal\(.*\)$/s, "decimal128"],
  [/^(?:NumberInt|NumberLong)\(.*\)$/s, "integer"],
  [/^Timestamp\(\s*\d+\s*,\s*\d+\s*\)$/, "timestamp"],
  [/^(?:true|false)$/, "boolean"],
];

export function detectValueType(value: unknown): FieldType {
  if (value === null || value === undefined) return "null";
  if (typeof value === "boolean") return "boolean";
  if (typeof value === "number") return Number.isInteger(value) ? "integer" : "number";
  if (typeof value === "string") {
    const text = value.trim();
    for (const [pattern, type] of TEXT_TYPE_RULES) if (pattern.test(text)) return type;
    // A signed number is a number even where the engine would read it as a year.
    if (/^[+-]?\d+$/.test(text)) return "integer";
    if (/^[+-]?\d*\.\d+$/.test(text) || /^[+-]?\d+\.\d*$/.test(text)) return "number";
    if (text.includes("-") && !Number.isNaN(new Date(text).getTime())) return "date";
    return "string";
  }
  if (value instanceof Date) return "date";
  if (value instanceof RegExp) return "regex";
  if (typeof value === "object") {
    const object = value as Json;
    if (object._bsontype === "ObjectId" || object._bsontype === "ObjectID" || Object.hasOwn(object, "$oid")) return "objectId";
    if (Object.hasOwn(object, "$date")) return "date";
    if (Object.hasOwn(object, "$regularExpression")) return "regex";
    if (Object.hasOwn(object, "$binary")) return "binary";
    if (Object.hasOwn(object, "$numberDecimal")) return "decimal128";
    if (Object.hasOwn(object, "$timestamp")) return "timestamp";
    if (Object.hasOwn(object, "$numberInt") || Object.hasOwn(object, "$numberLong")) return "integer";
    if (!Array.isArray(value) && String(value).startsWith("ObjectId")) return "objectId";
  }
  return "string";
}

export function guessTypeFromFieldName(name: string): FieldType {
  const lower = name.toLowerCase();
  if (lower === "_id" || /\bid\b/.test(lower) || lower.endsWith("_id")) return "objectId";
  if (/date|time/.test(lower) || /(?:^|[_\-.\s])(?:at|on)$/.test(lower) || /[a-z0-9](?:At|On)$/.test(name)) return "date";
  if (lower.startsWith("is_") || lower.startsWith("has_") || /active|enabled|verified/.test(lower)) return "boolean";
  if (/count|age|price|amount|number|qty|total/.test(lower)) return "number";
  return "string";
}

const REGEX_SPECIAL = /[.*+?^${}()|[\]\\/]/g;

export function convertValueOnTypeChange(value: string, from: string, to: string): string {
  if (from === to || value === "") return value;
  if (to === "null") return "";
  if (to === "regex") return value.replace(REGEX_SPECIAL, "\\$&");
  const coerced = coerceConditionValue(value, to);
  if (!coerced.ok) return value;
  return to === "date" && isTypedValue(coerced.value) ? coerced.value.value : value;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function localDateTimeText(value: unknown): string {
  if (value === null || value === undefined || value === "") return "";
  const date = value instanceof Date ? value : new Date(value as string | number);
  if (Number.isNaN(date.getTime())) return "";
  return (
    `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}`
  );
}

// --- text -> visual

const TYPED_LITERAL_KEYS = new Set(["$numberInt", "$numberLong", "$regularExpression", "$oid", "$date", "$numberDecimal", "$binary", "$timestamp"]);

/** The condition value of a literal, or null when the builder cannot hold it. */
function literalCondition(value: unknown): { fieldType: FieldType; value: string; kind?: IntegerKind; flags?: string } | null {
  if (value === null) return { fieldType: "null", value: "" };
  if (typeof value === "string") return { fieldType: "string", value };
  if (typeof value === "number") return Number.isFinite(value) ? { fieldType: "number", value: String(value) } : null;
  if (typeof value === "boolean") return { fieldType: "boolean", value: String(value) };
  if (!isPlainObject(value)) return null;
  const key = singleKey(value);
  if (key === null || !TYPED_LITERAL_KEYS.has(key)) return null;
  const inner = value[key];
  switch (key) {
    case "$numberInt":
    case "$numberLong": {
      if (typeof inner !== "string" || !/^[+-]?\d+$/.test(inner)) return null;
      const n = BigInt(inner);
      const [min, max] = key === "$numberInt" ? [INT32_MIN, INT32_MAX] : [INT64_MIN, INT64_MAX];
      return n >= min && n <= max ? { fieldType: "integer", value: n.toString(), kind: key } : null;
    }
    case "$regularExpression": {
      if (!isPlainObject(inner) || typeof inner.pattern !== "string") return null;
      const flags = typeof inner.options === "string" ? inner.options : "";
      return flagsAreValid(flags) && patternCompiles(inner.pattern, flags) ? { fieldType: "regex", value: inner.pattern, flags } : null;
    }
    case "$oid":
      return typeof inner === "string" && /^[0-9a-fA-F]{24}$/.test(inner) ? { fieldType: "objectId", value: inner } : null;
    case "$date": {
      const text = dateText(inner);
      const date = text === null ? null : new Date(text);
      return date && !Number.isNaN(date.getTime()) ? { fieldType: "date", value: date.toISOString() } : null;
    }
    // The builder writes these three itself; it reads them back only in the forms it writes,
    // so that nothing of the value is lost on the way.
    case "$numberDecimal":
      return typeof inner === "string" && coerceConditionValue(inner, "decimal128").ok ? { fieldType: "decimal128", value: inner } : null;
    case "$binary":
      return isPlainObject(inner) && typeof inner.base64 === "string" && (inner.subType ?? "00") === "00" &&
        Object.keys(inner).every((name) => name === "base64" || name === "subType")
        ? { fieldType: "binary", value: inner.base64 }
        : null;
    case "$timestamp":
      return isPlainObject(inner) && inner.i === 1 && typeof inner.t === "number" && Number.isInteger(inner.t) && inner.t >= 0 && inner.t <= 4294967295
        ? { fieldType: "timestamp", value: String(inner.t) }
        : null;
    default:
      return null;
  }
}

function readCondition(field: string, operator: string, value: unknown): Outcome<Condition> {
  const op = operator === "=" ? "eq" : operator;
  if (!(OPERATORS as readonly string[]).includes(op)) return err(CODEC_TEXTS.fieldCondition(field));
  if (op === "in" || op === "nin") {
    if (!Array.isArray(value) || !value.every((item) => literalCondition(item) !== null)) return err(CODEC_TEXTS.fieldCondition(field));
    return ok({ id: newItemId(), field, operator: op, value: JSON.stringify(value), fieldType: "string" });
  }
  const literal = literalCondition(value);
  if (!literal) return err(CODEC_TEXTS.fieldCondition(field));
  const condition: Condition = { id: newItemId(), field, operator: op as Operator, value: literal.value, fieldType: literal.fieldType };
  if (literal.flags !== undefined) condition.regexFlags = literal.flags;
  if (literal.kind) condition.bsonIntegerKind = literal.kind;
  return ok(condition);
}

const isOperatorObject = (value: unknown): value is Json => {
  if (!isPlainObject(value)) return false;
  const keys = Object.keys(value);
  if (keys.length === 0 || !keys.every((key) => key.startsWith("$"))) return false;
  return !(keys.length === 1 && TYPED_LITERAL_KEYS.has(keys[0]!));
};

function readFieldConditions(field: string, value: unknown): Outcome<Condition[]> {
  if (!isOperatorObject(value)) {
    const condition = readCondition(field, "eq", value);
    return condition.ok ? ok([condition.value]) : condition;
  }
  const out: Condition[] = [];
  for (const [key, operand] of Object.entries(value)) {
    if (key === "$options" && Object.hasOwn(value, "$regex")) continue;
    if (key === "$regex") {
      const flags = value.$options ?? "";
      if (typeof operand !== "string" || typeof flags !== "string" || !flagsAreValid(flags) || !patternCompiles(operand, flags)) {
        return err(CODEC_TEXTS.regexCondition(field));
      }
      out.push({ id: newItemId(), field, operator: "eq", value: operand, fieldType: "regex", regexFlags: flags });
      continue;
    }
    const condition = readCondition(field, key.slice(1), operand);
    if (!condition.ok) return condition;
    out.push(condition.value);
  }
  return ok(out);
}

function readFilterMembers(filter: Json, visual: { comment?: unknown }, topLevel: boolean): Outcome<Array<Condition | ConditionGroup>> {
  const items: Array<Condition | ConditionGroup> = [];
  for (const [key, value] of Object.entries(filter)) {
    if (topLevel && key === "$comment") {
      visual.comment = value;
      continue;
    }
    if (key === "$or" || key === "$and") {
      if (!Array.isArray(value) || value.length === 0 || !value.every((element) => isPlainObject(element) && Object.keys(element).length > 0)) {
        return err(CODEC_TEXTS.logicalGroup);
      }
      const group: ConditionGroup = { id: newItemId(), optr: key === "$or" ? "OR" : "AND", conditions: [] };
      for (const element of value as Json[]) {
        const members = readFilterMembers(element, visual, false);
        if (!members.ok) return members;
        // An element of several members is one conjunction, so it stays together.
        group.conditions.push(members.value.length === 1 ? members.value[0]! : { id: newItemId(), optr: "AND", conditions: members.value });
      }
      items.push(group);
      continue;
    }
    if (key === "" || key.startsWith("$")) return err(CODEC_TEXTS.keyCondition(key));
    const conditions = readFieldConditions(key, value);
    if (!conditions.ok) return conditions;
    items.push(...conditions.value);
  }
  return ok(items);
}

function readObjectText(text: string, read: (text: string) => unknown): Outcome<Json> {
  if ((text ?? "").trim() === "") return ok({});
  try {
    const value = read(text);
    return isPlainObject(value) ? ok(value) : err(CODEC_TEXTS.unreadableText);
  } catch {
    return err(CODEC_TEXTS.unreadableText);
  }
}

export function textToVisual(query: string, projection: string, sort: string, limit: string, skip: string, onError?: (message: string) => void): Outcome<VisualQuery> {
  const outcome = readText(query, projection, sort, limit, skip);
  if (!outcome.ok) onError?.(outcome.error);
  return outcome;
}

function readText(query: string, projection: string, sort: string, limit: string, skip: string): Outcome<VisualQuery> {
  const filter = readObjectText(query, MongoQueryValidator.validateQuery);
  const fields = readObjectText(projection, MongoQueryValidator.validateProjection);
  const order = readObjectText(sort, MongoQueryValidator.validateSort);
  if (!filter.ok || !fields.ok || !order.ok) return err(CODEC_TEXTS.unreadableText);
  if (!Object.values(fields.value).every((v) => v === 0 || v === 1 || v === true || v === false)) return err(CODEC_TEXTS.projectionOrSort);
  if (!Object.values(order.value).every((v) => v === 1 || v === -1)) return err(CODEC_TEXTS.projectionOrSort);
  if (!projectionIsConsistent(fields.value)) return err(CODEC_TEXTS.projectionMix);
  const limitText = countText(limit, "Limit");
  if (!limitText.ok) return limitText;
  const skipText = countText(skip, "Skip");
  if (!skipText.ok) return skipText;

  const visual: VisualQuery = { ...emptyVisualQuery(), limit: limitText.value, skip: skipText.value };
  const members = readFilterMembers(filter.value, visual, true);
  if (!members.ok) return members;
  visual.match.conditions = members.value;
  visual.projection = Object.entries(fields.value).map(([field, v]) => ({ id: newItemId(), field, include: v === 1 || v === true }));
  visual.sort = Object.entries(order.value).map(([field, v]) => ({ id: newItemId(), field, direction: v === 1 ? "ascending" : "descending" }));
  return ok(visual);
}

// --- visual -> text

const isSafeList = (value: unknown): boolean => {
  if (typeof value === "number") return Number.isFinite(value) && (!Number.isInteger(value) || Number.isSafeInteger(value));
  if (Array.isArray(value)) return value.every(isSafeList);
  if (isPlainObject(value)) return Object.values(value).every(isSafeList);
  return true;
};

function conditionValue(condition: Condition, operator: Operator): Outcome<unknown> {
  if (operator === "in" || operator === "nin") {
    let list: unknown;
    try {
      list = JSON.parse(condition.value);
    } catch {
      return err(CODEC_TEXTS.jsonList);
    }
    return Array.isArray(list) && isSafeList(list) ? ok(list) : err(CODEC_TEXTS.jsonList);
  }
  const value = coerceConditionValue(condition.value, condition.fieldType, condition.regexFlags ?? "");
  if (!value.ok || condition.fieldType !== "integer" || condition.bsonIntegerKind === undefined) return value;
  const kind = condition.bsonIntegerKind;
  if (kind !== "$numberInt" && kind !== "$numberLong") return err(CODEC_TEXTS.integerKind);
  const n = BigInt((value.value as TypedValue).value);
  const [min, max] = kind === "$numberInt" ? [INT32_MIN, INT32_MAX] : [INT64_MIN, INT64_MAX];
  return n >= min && n <= max ? ok({ [kind]: n.toString() }) : err(CODEC_TEXTS.originalRange);
}

function writeCondition(condition: Condition): Outcome<Json> {
  const operator = condition.operator === "=" ? "eq" : condition.operator;
  const field = condition.field ?? "";
  if (field.trim() === "" || field.startsWith("$") || !(OPERATORS as readonly string[]).includes(operator)) return err(CODEC_TEXTS.fieldAndOperator);
  const value = conditionValue(condition, operator);
  if (!value.ok) return value;
  return ok(operator === "eq" ? { [field]: value.value } : { [field]: { ["$" + operator]: value.value } });
}

/** A group's member objects; empty groups disappear. */
function writeMembers(group: ConditionGroup): Outcome<Json[]> {
  const out: Json[] = [];
  for (const item of group.conditions) {
    if (isGroup(item)) {
      const members = writeMembers(item);
      if (!members.ok) return members;
      if (members.value.length > 0) out.push({ [item.optr === "OR" ? "$or" : "$and"]: members.value });
      continue;
    }
    const written = writeCondition(item);
    if (!written.ok) return written;
    out.push(written.value);
  }
  return ok(out);
}

export interface TextQueryParts {
  query: string;
  projection: string;
  sort: string;
  pageSize: string;
  skip: string;
}

export function visualToText(visual: VisualQuery): Outcome<TextQueryParts> {
  const members = writeMembers(visual.match);
  if (!members.ok) return members;
  let filter: Json = {};
  if (members.value.length > 0) {
    if (visual.match.optr === "OR") filter = { $or: members.value };
    else {
      const keys = members.value.flatMap((member) => Object.keys(member));
      filter = new Set(keys).size === keys.length ? Object.assign({}, ...members.value) : { $and: members.value };
    }
  }
  if (visual.comment !== undefined) filter.$comment = visual.comment;

  const projection: Json = {};
  for (const entry of visual.projection) if (entry.field) projection[entry.field] = entry.include ? 1 : 0;
  if (!projectionIsConsistent(projection)) return err(CODEC_TEXTS.projectionMix);
  const sort: Json = {};
  for (const entry of visual.sort) if (entry.field) sort[entry.field] = entry.direction === "ascending" ? 1 : -1;
  const limit = countText(visual.limit, "Limit");
  if (!limit.ok) return limit;
  const skip = countText(visual.skip, "Skip");
  if (!skip.ok) return skip;
  return ok({ query: toShellObjectText(filter), projection: toShellObjectText(projection), sort: toShellObjectText(sort), pageSize: limit.value, skip: skip.value });
}
