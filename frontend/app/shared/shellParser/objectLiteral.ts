// Reads one object literal in shell syntax into Extended JSON, by its syntax
// tree alone: nothing of the text is ever run.
import { parse as parseScript, tokenizer, tokTypes, type Node, type Token } from "acorn";
import { isoDateValue } from "./shellValues.ts";

export const LITERAL_MESSAGES = {
  invalidSyntax: "Invalid MongoDB object syntax",
  oneValue: "Expected one literal value",
  notAnObject: "Expected an object, for example { field: value }; arrays and other values are not valid query objects",
  badEscape: "Invalid string escape",
  legacyOctal: "Use a Unicode escape instead of a legacy octal string escape",
  notFinite: "Expected a finite numeric literal",
  noDigits: "Expected a numeric literal",
  emptyArrayEntry: "Array entries cannot be empty",
  emptyProperty: "Object properties cannot be empty",
  missingComma: "Object properties must be separated by commas",
  literalMembers: "Use literal field names and values; computed keys, shorthand, getters and spread are not supported",
  bsonConstructorsOnly: "Only BSON literal constructors are supported",
  knownConstructorsOnly: "Only ObjectId, ISODate, new Date, NumberInt, NumberLong and NumberDecimal literal constructors are supported",
  emptyArgument: "Constructor arguments cannot be empty",
  argumentComma: "Constructor arguments must be separated by commas",
  expressions: "Use literal query values; JavaScript expressions are not supported",
  dateComponentsLiteral: "Date components must be literal values",
  dateComponentsValid: "Date expects valid literal components",
  dateArgument: "Date expects an ISO date string or milliseconds",
  dateValid: "Date expects a valid date string or milliseconds",
  objectIdHex: "ObjectId expects a string of 24 hexadecimal characters",
  integerRange: "Integer is outside its BSON integer range",
  decimal: "NumberDecimal expects a decimal string or number",
  oneArgument: (name: string) => `${name} expects one literal argument`,
  stringOrNumber: (name: string) => `${name} expects a literal string or number`,
  integer: (name: string) => `${name} expects an integer`,
  outOfRange: (name: string) => `${name} is outside its BSON integer range`,
} as const;

export interface ObjectLiteralOptions {
  bsonRegex?: boolean;
  createObjectId?: () => string;
  parseDate?: (date: Date) => unknown;
  /** Takes a numeric literal's source text, for readers that must keep every digit. */
  number?: (raw: string, value: number) => unknown;
  /** Takes over ISODate(...) and new Date(...) with one argument or none. */
  date?: (argument: string | number | undefined, isoDate: boolean) => unknown;
  /** Takes each object's members in source order, for readers that must keep it (a later duplicate replaces the first in place). */
  members?: (members: [string, unknown][]) => unknown;
}

type AnyNode = Node & Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const CONSTRUCTORS = new Set(["ObjectId", "ISODate", "NumberInt", "NumberLong", "NumberDecimal"]);
const fail = (message: string): never => {
  throw new Error(message);
};

// acorn stops at an empty entry or a missing comma with its own wording; the
// tokens tell which of the literal's own messages applies.
function explainSyntaxError(source: string): string {
  type Context = { kind: "object" | "array" | "call" | "group"; prev: Token | null };
  const stack: Context[] = [];
  let last: Token | null = null;
  const valueEnd = (t: Token | null) =>
    !!t && (t.type === tokTypes.name || t.type === tokTypes.string || t.type === tokTypes.num || t.type === tokTypes.regexp ||
      t.type === tokTypes._true || t.type === tokTypes._false || t.type === tokTypes._null ||
      t.type === tokTypes.braceR || t.type === tokTypes.bracketR || t.type === tokTypes.parenR);
  const valueStart = (t: Token) =>
    t.type === tokTypes.name || t.type === tokTypes.string || t.type === tokTypes.num || t.type === tokTypes.regexp ||
    t.type === tokTypes._true || t.type === tokTypes._false || t.type === tokTypes._null || t.type === tokTypes._new ||
    t.type === tokTypes.braceL || t.type === tokTypes.bracketL;
  try {
    for (const token of tokenizer(source, { ecmaVersion: "latest" })) {
      const context = stack.at(-1);
      if (context) {
        const prev = context.prev;
        const atOpen = prev === null;
        if (token.type === tokTypes.comma && (context.kind === "object" || context.kind === "call") && (atOpen || prev.type === tokTypes.comma)) {
          return context.kind === "object" ? LITERAL_MESSAGES.emptyProperty : LITERAL_MESSAGES.emptyArgument;
        }
        if (valueStart(token) && valueEnd(prev)) {
          if (context.kind === "object") return LITERAL_MESSAGES.missingComma;
          if (context.kind === "call") return LITERAL_MESSAGES.argumentComma;
        }
        context.prev = token;
      }
      if (token.type === tokTypes.braceL) stack.push({ kind: "object", prev: null });
      else if (token.type === tokTypes.bracketL) stack.push({ kind: "array", prev: null });
      else if (token.type === tokTypes.parenL) stack.push({ kind: last?.type === tokTypes.name ? "call" : "group", prev: null });
      else if (token.type === tokTypes.braceR || token.type === tokTypes.bracketR || token.type === tokTypes.parenR) {
        stack.pop();
        const outer = stack.at(-1);
        if (outer) outer.prev = token;
      }
      last = token;
    }
  } catch (error) {
    if (/escape/i.test((error as Error).message)) return LITERAL_MESSAGES.badEscape;
  }
  return LITERAL_MESSAGES.invalidSyntax;
}

function decodeString(raw: string): string {
  const body = raw.slice(1, -1);
  let out = "";
  for (let i = 0; i < body.length; i++) {
    const ch = body[i];
    if (ch !== "\\") {
      out += ch;
      continue;
    }
    const next = body[++i];
    switch (next) {
      case "n": out += "\n"; break;
      case "r": out += "\r"; break;
      case "t": out += "\t"; break;
      case "b": out += "\b"; break;
      case "f": out += "\f"; break;
      case "v": out += "\v"; break;
      case "0":
        if (/[0-9]/.test(body[i + 1] ?? "")) fail(LITERAL_MESSAGES.legacyOctal);
        out += "\0";
        break;
      case "x": {
        const hex = body.slice(i + 1, i + 3);
        if (!/^[0-9a-fA-F]{2}$/.test(hex)) fail(LITERAL_MESSAGES.badEscape);
        out += String.fromCharCode(parseInt(hex, 16));
        i += 2;
        break;
      }
      case "u": {
        if (body[i + 1] === "{") {
          const end = body.indexOf("}", i + 2);
          const hex = end < 0 ? "" : body.slice(i + 2, end);
          if (!/^[0-9a-fA-F]{1,6}$/.test(hex) || parseInt(hex, 16) > 0x10ffff) fail(LITERAL_MESSAGES.badEscape);
          out += String.fromCodePoint(parseInt(hex, 16));
          i = end;
        } else {
          const hex = body.slice(i + 1, i + 5);
          if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail(LITERAL_MESSAGES.badEscape);
          out += String.fromCharCode(parseInt(hex, 16));
          i += 4;
        }
        break;
      }
      case "\r":
        if (body[i + 1] === "\n") i++;
        break;
      case "\n":
      case "\u2028":
      case "\u2029":
        break;
      default:
        if (next === undefined) break;
        if (/[1-9]/.test(next)) fail(LITERAL_MESSAGES.legacyOctal);
        out += next;
    }
  }
  return out;
}

function numberValue(raw: string): number {
  const text = raw.replace(/_/g, "");
  const value = /^0[0-7]+$/.test(text) ? parseInt(text, 8) : Number(text);
  if (!Number.isFinite(value)) fail(LITERAL_MESSAGES.notFinite);
  return value;
}

function unwrap(node: AnyNode): AnyNode {
  while (node.type === "ParenthesizedExpression") {
    if (node.expression.type === "SequenceExpression") fail(LITERAL_MESSAGES.oneValue);
    node = node.expression;
  }
  return node;
}

const isSignedNumber = (node: AnyNode) =>
  node.type === "UnaryExpression" && (node.operator === "-" || node.operator === "+") && unwrap(node.argument).type === "Literal" &&
  typeof unwrap(node.argument).value === "number";

// The exact integer a numeric literal's source stands for, cut toward zero.
function exactInteger(source: string): bigint {
  let text = source.replace(/_/g, "").trim();
  let negative = false;
  if (text.startsWith("-") || text.startsWith("+")) {
    negative = text.startsWith("-");
    text = text.slice(1).trim();
  }
  let value: bigint;
  if (/^0[xob]/i.test(text)) {
    value = BigInt(text.toLowerCase());
  } else if (/^0[0-7]+$/.test(text)) {
    value = BigInt("0o" + text.slice(1));
  } else {
    const match = /^(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
    if (!match || (match[1] === "" && (match[2] ?? "") === "")) return fail(LITERAL_MESSAGES.noDigits);
    const digits = (match[1] + (match[2] ?? "")).replace(/^0+/, "");
    const exponent = Number(match[3] ?? 0) - (match[2] ?? "").length;
    const significant = digits.replace(/0+$/, "");
    if (significant.length > 19 && exponent + digits.length > 0) fail(LITERAL_MESSAGES.integerRange);
    if (digits === "") value = 0n;
    else if (exponent >= 0) {
      if (digits.length + exponent > 40) fail(LITERAL_MESSAGES.integerRange);
      value = BigInt(digits) * 10n ** BigInt(exponent);
    } else {
      const keep = digits.length + exponent;
      value = keep <= 0 ? 0n : BigInt(digits.slice(0, keep));
    }
  }
  return negative ? -value : value;
}

class LiteralReader {
  constructor(
    private readonly source: string,
    private readonly options: ObjectLiteralOptions,
  ) {}

  private text(node: AnyNode): string {
    return this.source.slice(node.start, node.end);
  }

  value(input: AnyNode): unknown {
    const node = unwrap(input);
    switch (node.type) {
      case "Literal":
        if (node.regex) return this.regex(node.regex.pattern, node.regex.flags);
        if (typeof node.value === "string") return decodeString(node.raw);
        if (typeof node.value === "number") return this.number(node.raw, numberValue(node.raw));
        if (node.value === true || node.value === false || node.value === null) return node.value;
        return fail(LITERAL_MESSAGES.expressions);
      case "UnaryExpression":
        if (isSignedNumber(node)) {
          const magnitude = numberValue(unwrap(node.argument).raw);
          const value = node.operator === "-" ? -magnitude : magnitude;
          return this.number((node.operator === "-" ? "-" : "") + unwrap(node.argument).raw, value);
        }
        return fail(LITERAL_MESSAGES.expressions);
      case "ArrayExpression":
        return node.elements.map((element: AnyNode | null) => (element === null ? fail(LITERAL_MESSAGES.emptyArrayEntry) : this.value(element)));
      case "ObjectExpression":
        return this.object(node);
      case "CallExpression":
      case "NewExpression":
        return this.constructorCall(node);
      default:
        return fail(LITERAL_MESSAGES.expressions);
    }
  }

  private number(raw: string, value: number): unknown {
    return this.options.number ? this.options.number(raw.replace(/_/g, ""), value) : value;
  }

  // Date arguments and components are plain values, whatever the number hook makes of numbers.
  private plain(node: AnyNode): unknown {
    const n = unwrap(node);
    if (n.type === "Literal" && typeof n.value === "number") return numberValue(n.raw);
    if (isSignedNumber(n)) {
      const magnitude = numberValue(unwrap(n.argument).raw);
      return n.operator === "-" ? -magnitude : magnitude;
    }
    return this.value(n);
  }

  private regex(pattern: string, flags: string): unknown {
    try {
      new RegExp(pattern, flags);
    } catch {
      fail(LITERAL_MESSAGES.invalidSyntax);
    }
    return this.options.bsonRegex ? { $regularExpression: { pattern, options: flags } } : { $regex: pattern, $options: flags };
  }

  private object(node: AnyNode): unknown {
    const object: Record<string, unknown> = {};
    const members: [string, unknown][] = [];
    for (const property of node.properties) {
      if (property.type !== "Property" || property.kind !== "init" || property.computed || property.shorthand || property.method) {
        fail(LITERAL_MESSAGES.literalMembers);
      }
      const key = property.key;
      let name: string;
      if (key.type === "Identifier") name = key.name;
      else if (key.type === "Literal" && typeof key.value === "string") name = decodeString(key.raw);
      else if (key.type === "Literal" && key.bigint !== undefined) name = BigInt(key.bigint).toString();
      else if (key.type === "Literal" && typeof key.value === "number") name = String(numberValue(key.raw));
      else return fail(LITERAL_MESSAGES.literalMembers);
      const value = this.value(property.value);
      if (this.options.members) {
        const earlier = members.find((member) => member[0] === name);
        if (earlier) earlier[1] = value;
        else members.push([name, value]);
        continue;
      }
      // Own data members: "__proto__" is an ordinary key here.
      Object.defineProperty(object, name, { value, writable: true, enumerable: true, configurable: true });
    }
    return this.options.members ? this.options.members(members) : object;
  }

  private constructorCall(node: AnyNode): unknown {
    const callee = node.callee;
    if (callee.type !== "Identifier" || !this.text(node).trimEnd().endsWith(")")) fail(LITERAL_MESSAGES.bsonConstructorsOnly);
    const name: string = callee.name;
    const isNewDate = node.type === "NewExpression" && name === "Date";
    if (!isNewDate && !CONSTRUCTORS.has(name)) fail(LITERAL_MESSAGES.knownConstructorsOnly);
    const args: AnyNode[] = node.arguments.map(unwrap);
    if (args.some((arg) => arg.type === "SpreadElement")) fail(LITERAL_MESSAGES.expressions);

    if (name === "ObjectId" && args.length === 0 && this.options.createObjectId) return { $oid: this.options.createObjectId() };
    if (isNewDate && args.length >= 2) return this.dateFromComponents(args);
    const isDate = isNewDate || name === "ISODate";
    if (args.length !== 1 && !(isDate && args.length === 0)) fail(LITERAL_MESSAGES.oneArgument(isNewDate ? "Date" : name));
    if (isDate && this.options.date) {
      const argument = args[0] === undefined ? undefined : this.plain(args[0]);
      if (argument !== undefined && typeof argument !== "string" && typeof argument !== "number") fail(LITERAL_MESSAGES.dateArgument);
      return this.options.date(argument as string | number | undefined, name === "ISODate");
    }
    if (isDate) return this.date(args[0]);

    const arg = args[0]!;
    const numeric = isSignedNumber(arg) || (arg.type === "Literal" && typeof arg.value === "number");
    const value = numeric ? this.text(arg) : this.value(arg);
    if (typeof value !== "string" && typeof value !== "number") fail(LITERAL_MESSAGES.stringOrNumber(name));
    const textValue = String(value);
    if (name === "ObjectId") {
      if (numeric || !/^[0-9a-fA-F]{24}$/.test(textValue)) fail(LITERAL_MESSAGES.objectIdHex);
      return { $oid: textValue };
    }
    if (name === "NumberDecimal") return { $numberDecimal: this.decimal(textValue, numeric) };
    return this.integer(name as "NumberInt" | "NumberLong", textValue, numeric);
  }

  private integer(name: "NumberInt" | "NumberLong", text: string, numeric: boolean): Record<string, string> {
    let value: bigint;
    if (numeric) value = exactInteger(text);
    else {
      if (!/^[+-]?\d+$/.test(text)) fail(LITERAL_MESSAGES.integer(name));
      value = BigInt(text.replace(/^\+/, ""));
    }
    const bits = name === "NumberInt" ? 31n : 63n;
    if (value < -(2n ** bits) || value >= 2n ** bits) fail(LITERAL_MESSAGES.outOfRange(name));
    return name === "NumberInt" ? { $numberInt: value.toString() } : { $numberLong: value.toString() };
  }

  private decimal(text: string, numeric: boolean): string {
    const cleaned = text.replace(/_/g, "").replace(/\s+/g, "");
    const unsigned = cleaned.replace(/^[+-]/, "");
    if (numeric && (/^0[xob]/i.test(unsigned) || /^0[0-7]+$/.test(unsigned))) return exactInteger(cleaned).toString();
    if (!/^[+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|Infinity|NaN)$/.test(cleaned)) fail(LITERAL_MESSAGES.decimal);
    return cleaned;
  }

  private literalComponent(node: AnyNode): unknown {
    if (isSignedNumber(node)) return this.plain(node);
    if (node.type === "Literal" && !node.regex && (typeof node.value !== "object" || node.value === null)) return this.plain(node);
    return fail(LITERAL_MESSAGES.dateComponentsLiteral);
  }

  private dateFromComponents(args: AnyNode[]): unknown {
    const parts = args.map((arg) => this.literalComponent(arg)) as [number, number];
    const date = new Date(...parts);
    if (Number.isNaN(date.getTime())) fail(LITERAL_MESSAGES.dateComponentsValid);
    return this.options.parseDate ? this.options.parseDate(date) : { $date: date.toISOString() };
  }

  private date(arg: AnyNode | undefined): unknown {
    if (arg === undefined) return this.options.parseDate ? this.options.parseDate(new Date()) : isoDateValue();
    const value = this.plain(arg);
    if (typeof value !== "string" && typeof value !== "number") return fail(LITERAL_MESSAGES.dateArgument);
    const date = new Date(value);
    if (this.options.parseDate) return this.options.parseDate(date);
    if (Number.isNaN(date.getTime())) fail(LITERAL_MESSAGES.dateValid);
    return typeof value === "number" ? { $date: date.toISOString() } : isoDateValue(value);
  }
}

function readLiteral(text: string, options: ObjectLiteralOptions, objectOnly: boolean): unknown {
  const source = `(${text}\n)`;
  let program: AnyNode;
  try {
    program = parseScript(source, { ecmaVersion: "latest", sourceType: "script", preserveParens: true }) as AnyNode;
  } catch {
    return fail(explainSyntaxError(source));
  }
  if (program.body.length !== 1 || program.body[0].type !== "ExpressionStatement") fail(LITERAL_MESSAGES.invalidSyntax);
  const top = unwrap(program.body[0].expression);
  if (objectOnly && top.type !== "ObjectExpression") fail(LITERAL_MESSAGES.notAnObject);
  return new LiteralReader(source, options).value(top);
}

export function parseMongoObjectLiteral(text: string, options: ObjectLiteralOptions = {}): Record<string, unknown> {
  return readLiteral(text, options, true) as Record<string, unknown>;
}

/** The same value rules for any one value: a list of stages, a string, a number. */
export function parseMongoLiteral(text: string, options: ObjectLiteralOptions = {}): unknown {
  return readLiteral(text, options, false);
}
