// $jsonSchema in a filter: the keywords the server takes (draft 4 and bsonType), over documents as stored, so
// that bsonType tells int, long, double and decimal apart.
import type { Document } from "bson";
import { bsonTypeName, canonicalKey, compareValues, isNumeric, isPlainObject, toNumber } from "../bson/values.js";
import { fail } from "../errors.js";

type Check = (v: unknown) => boolean;

const JSON_TYPES: Record<string, (v: unknown) => boolean> = {
  object: (v) => isPlainObject(v),
  array: (v) => Array.isArray(v),
  number: (v) => isNumeric(v),
  boolean: (v) => typeof v === "boolean",
  string: (v) => typeof v === "string",
  null: (v) => v === null,
};

const BSON_ALIASES: Record<string, string[]> = { number: ["int", "long", "double", "decimal"] };

const IGNORED = new Set(["title", "description"]);

function list(v: unknown, keyword: string): string[] {
  const names = Array.isArray(v) ? v : [v];
  if (names.length === 0 || names.some((n) => typeof n !== "string")) fail("TypeMismatch", `$jsonSchema keyword '${keyword}' must be either a string or an array of strings`);
  return names as string[];
}

function num(v: unknown, keyword: string): number {
  if (!isNumeric(v)) fail("TypeMismatch", `$jsonSchema keyword '${keyword}' must be a number`);
  return toNumber(v);
}

function schemaOf(v: unknown, keyword: string): Document {
  if (!isPlainObject(v)) fail("TypeMismatch", `$jsonSchema keyword '${keyword}' must be an object`);
  return v;
}

function schemas(v: unknown, keyword: string): Check[] {
  if (!Array.isArray(v) || v.length === 0) fail("TypeMismatch", `$jsonSchema keyword '${keyword}' must be a non-empty array`);
  return v.map((s) => compileSchema(schemaOf(s, keyword)));
}

// Keywords on a type apply only to values of that type, as in JSON Schema.
const onlyFor = (is: (v: unknown) => boolean, check: Check): Check => (v) => !is(v) || check(v);
const isString = (v: unknown): v is string => typeof v === "string";
const isArray = (v: unknown): v is unknown[] => Array.isArray(v);

export function compileSchema(schema: Document): Check {
  const checks: Check[] = [];
  const keys = Object.keys(schema);
  if (schema.type !== undefined && schema.bsonType !== undefined) fail("FailedToParse", "Cannot specify both $jsonSchema keywords 'type' and 'bsonType'");
  for (const keyword of keys) {
    const arg = schema[keyword];
    switch (keyword) {
      case "bsonType": {
        const names = new Set(list(arg, keyword).flatMap((n) => BSON_ALIASES[n] ?? [n === "boolean" ? "bool" : n]));
        checks.push((v) => v !== undefined && names.has(bsonTypeName(v)));
        break;
      }
      case "type": {
        const tests = list(arg, keyword).map((n) => JSON_TYPES[n] ?? fail("BadValue", n === "integer" ? "$jsonSchema type 'integer' is not currently supported." : `Unknown type name alias: ${n}`));
        checks.push((v) => tests.some((t) => t(v)));
        break;
      }
      case "enum": {
        if (!Array.isArray(arg) || arg.length === 0) fail("FailedToParse", "$jsonSchema keyword 'enum' must be a non-empty array");
        const keysOf = new Set(arg.map(canonicalKey));
        checks.push((v) => keysOf.has(canonicalKey(v)));
        break;
      }
      case "minimum":
      case "maximum": {
        const bound = num(arg, keyword);
        const exclusive = schema[keyword === "minimum" ? "exclusiveMinimum" : "exclusiveMaximum"] === true;
        const sign = keyword === "minimum" ? 1 : -1;
        checks.push(onlyFor(isNumeric, (v) => {
          const c = sign * compareValues(v, bound);
          return exclusive ? c > 0 : c >= 0;
        }));
        break;
      }
      case "exclusiveMinimum":
      case "exclusiveMaximum":
        if (typeof arg !== "boolean") fail("TypeMismatch", `$jsonSchema keyword '${keyword}' must be a boolean`);
        break;
      case "multipleOf": {
        const m = num(arg, keyword);
        if (m <= 0) fail("FailedToParse", "$jsonSchema keyword 'multipleOf' must have a positive value");
        checks.push(onlyFor(isNumeric, (v) => toNumber(v as number) % m === 0));
        break;
      }
      case "minLength":
      case "maxLength": {
        const n = num(arg, keyword);
        checks.push(onlyFor(isString, (v) => {
          const length = [...(v as string)].length;
          return keyword === "minLength" ? length >= n : length <= n;
        }));
        break;
      }
      case "pattern": {
        if (typeof arg !== "string") fail("TypeMismatch", "$jsonSchema keyword 'pattern' must be a string");
        const re = new RegExp(arg, "u");
        checks.push(onlyFor(isString, (v) => re.test(v as string)));
        break;
      }
      case "items": {
        if (Array.isArray(arg)) {
          const each = arg.map((s) => compileSchema(schemaOf(s, keyword)));
          const extra = schema.additionalItems;
          const rest: Check = extra === false ? () => false : isPlainObject(extra) ? compileSchema(extra) : () => true;
          checks.push(onlyFor(isArray, (v) => (v as unknown[]).every((x, i) => (i < each.length ? each[i](x) : rest(x)))));
        } else {
          const each = compileSchema(schemaOf(arg, keyword));
          checks.push(onlyFor(isArray, (v) => (v as unknown[]).every(each)));
        }
        break;
      }
      case "additionalItems":
        if (typeof arg !== "boolean" && !isPlainObject(arg)) fail("TypeMismatch", "$jsonSchema keyword 'additionalItems' must be either an object or a boolean");
        break;
      case "minItems":
      case "maxItems": {
        const n = num(arg, keyword);
        checks.push(onlyFor(isArray, (v) => (keyword === "minItems" ? (v as unknown[]).length >= n : (v as unknown[]).length <= n)));
        break;
      }
      case "uniqueItems":
        if (arg === true) checks.push(onlyFor(isArray, (v) => new Set((v as unknown[]).map(canonicalKey)).size === (v as unknown[]).length));
        break;
      case "required": {
        const names = list(arg, keyword);
        checks.push(onlyFor(isPlainObject, (v) => names.every((n) => (v as Document)[n] !== undefined)));
        break;
      }
      case "minProperties":
      case "maxProperties": {
        const n = num(arg, keyword);
        checks.push(onlyFor(isPlainObject, (v) => (keyword === "minProperties" ? Object.keys(v as Document).length >= n : Object.keys(v as Document).length <= n)));
        break;
      }
      case "properties":
      case "patternProperties":
      case "additionalProperties":
        break;
      case "dependencies": {
        const deps = Object.entries(schemaOf(arg, keyword)).map(([field, dep]) => {
          const check: Check = Array.isArray(dep) ? (v) => list(dep, keyword).every((n) => (v as Document)[n] !== undefined) : compileSchema(schemaOf(dep, keyword));
          return { field, check };
        });
        checks.push(onlyFor(isPlainObject, (v) => deps.every(({ field, check }) => (v as Document)[field] === undefined || check(v))));
        break;
      }
      case "allOf": {
        const all = schemas(arg, keyword);
        checks.push((v) => all.every((c) => c(v)));
        break;
      }
      case "anyOf": {
        const any = schemas(arg, keyword);
        checks.push((v) => any.some((c) => c(v)));
        break;
      }
      case "oneOf": {
        const one = schemas(arg, keyword);
        checks.push((v) => one.filter((c) => c(v)).length === 1);
        break;
      }
      case "not": {
        const inner = compileSchema(schemaOf(arg, keyword));
        checks.push((v) => !inner(v));
        break;
      }
      default:
        if (IGNORED.has(keyword)) break;
        if (["$ref", "$schema", "default", "definitions", "format", "id"].includes(keyword)) fail("FailedToParse", `$jsonSchema keyword '${keyword}' is not currently supported`);
        fail("FailedToParse", `Unknown $jsonSchema keyword: ${keyword}`);
    }
  }
  checks.push(...propertyChecks(schema));
  return (v) => checks.every((c) => c(v));
}

function propertyChecks(schema: Document): Check[] {
  const { properties, patternProperties, additionalProperties } = schema;
  if (properties === undefined && patternProperties === undefined && additionalProperties === undefined) return [];
  const named = Object.entries(properties === undefined ? {} : schemaOf(properties, "properties")).map(([k, s]) => [k, compileSchema(schemaOf(s, "properties"))] as const);
  const patterned = Object.entries(patternProperties === undefined ? {} : schemaOf(patternProperties, "patternProperties"))
    .map(([p, s]) => [new RegExp(p, "u"), compileSchema(schemaOf(s, "patternProperties"))] as const);
  const other: Check = additionalProperties === undefined || additionalProperties === true ? () => true
    : additionalProperties === false ? () => false : compileSchema(schemaOf(additionalProperties, "additionalProperties"));
  const byName = new Map(named);
  return [onlyFor(isPlainObject, (v) => Object.entries(v as Document).every(([k, x]) => {
    const own = byName.get(k);
    const matching = patterned.filter(([re]) => re.test(k));
    if (own && !own(x)) return false;
    if (matching.some(([, c]) => !c(x))) return false;
    return own !== undefined || matching.length > 0 || other(x);
  }))];
}
