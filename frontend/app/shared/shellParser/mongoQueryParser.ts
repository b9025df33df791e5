// Reads a whole mongosh script as data: the script runs in the interpreter
// against capturing stand-ins of the database and its collections, and the
// calls it made become structured queries.
import { parse as parseScript, type Node } from "acorn";
import { HostFunction, Interpreter, type MemberSource } from "./interpreter.ts";
import { operationOfMethod, toParsedQuery, type CapturedCall, type MongoOperation, type ParsedQuery } from "./operations.ts";
import { isoDateValue, shellConstructors } from "./shellValues.ts";

export const EMPTY_INPUT = "Empty input string, nothing to parse.";
export const ASYNC_SCRIPT = "Asynchronous shell scripts cannot be evaluated by the synchronous metadata parser.";
export const NO_OPERATION = "No valid MongoDB operation found in the input.";
export const USER_CODE_ERROR_PREFIX = "Error executing user code: ";
export const PIPELINE_ARRAY_EXPECTED = "Expected an aggregation pipeline array and optional options object";
export const STAGES_EXPECTED = "Expected aggregation stage documents";
export const unsupportedOperation = (method: string) => `Unsupported MongoDB operation: ${method}`;

// Errors that end a script quietly: the calls captured so far still count.
const QUIET_ERRORS = [
  "forEach is not a function", "toArray is not a function", "map is not a function", "next is not a function",
  "hasNext is not a function", "count is not a function", "explain is not a function",
  "Cannot read properties of undefined", "Unsupported MongoDB operation: insert",
];

type AnyNode = Node & Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && Object.getPrototypeOf(value) === Object.prototype;

const isStage = (value: unknown) => {
  if (!isPlainObject(value)) return false;
  const keys = Object.keys(value);
  return keys.length === 1 && keys[0]!.startsWith("$");
};

function normaliseAggregateArgs(args: unknown[]): unknown[] {
  if (args.length === 0) return [[]];
  if (Array.isArray(args[0])) {
    const options = args[1];
    const optionsOk = options === undefined || options === null || (isPlainObject(options) && !Object.keys(options).some((k) => k.startsWith("$")));
    if (args.length > 2 || !args[0].every(isStage) || !optionsOk) throw new Error(PIPELINE_ARRAY_EXPECTED);
    return [[...args[0]], options];
  }
  if (!args.every(isStage)) throw new Error(STAGES_EXPECTED);
  return [[...args]];
}

const host = (name: string, fn: (args: unknown[]) => unknown) => new HostFunction(name, fn);

class CursorProxy implements MemberSource {
  constructor(private readonly call: CapturedCall) {}

  private apply(kind: "limit" | "skip" | "sort" | "project", value: unknown): void {
    const { call } = this;
    if (call.operation === "AGGREGATE") {
      (call.args[0] as unknown[]).push({ [`$${kind}`]: value });
    } else if (kind === "project") {
      call.args[1] = value;
    } else {
      if (!isPlainObject(call.args[2])) call.args[2] = {};
      (call.args[2] as Record<string, unknown>)[kind] = value;
    }
  }

  getMember(name: string): unknown {
    switch (name) {
      case "limit":
      case "skip":
      case "sort":
      case "project":
        return host(name, (args) => {
          this.apply(name, args[0]);
          return this;
        });
      case "toArray":
        return host(name, () => []);
      case "forEach":
      case "map":
      case "reduce":
        return host(name, () => this);
      case "hasNext":
        return host(name, () => false);
      case "next":
        return host(name, () => null);
      case "count":
        return host(name, () => 0);
      case "explain":
        return host(name, () => ({}));
      default:
        return undefined;
    }
  }
}

class CollectionProxy implements MemberSource {
  constructor(
    private readonly name: string,
    private readonly record: (call: CapturedCall) => void,
  ) {}

  getMember(method: string): unknown {
    return host(method, (args) => {
      const operation = operationOfMethod(method);
      if (!operation) throw new Error(unsupportedOperation(method));
      const call: CapturedCall = {
        collection: this.name,
        operation,
        args: operation === "AGGREGATE" ? normaliseAggregateArgs(args) : [...args],
      };
      this.record(call);
      return operation === "FIND" || operation === "FIND_ONE" || operation === "AGGREGATE" ? new CursorProxy(call) : undefined;
    });
  }
}

class DatabaseProxy implements MemberSource {
  constructor(
    private readonly record: (call: CapturedCall) => void,
    // A sibling database records the calls on its collections only.
    private readonly recordsOwnCalls = true,
  ) {}

  private databaseCall(name: string, operation: MongoOperation, reply: (args: unknown[]) => unknown, withArgs = false) {
    return host(name, (args) => {
      if (this.recordsOwnCalls) this.record({ collection: "", operation, args: withArgs ? [args[0]] : [] });
      return reply(args);
    });
  }

  getMember(name: string): unknown {
    switch (name) {
      case "getCollection":
        return host(name, (args) => {
          const collection = String(args[0]);
          this.record({ collection, operation: "GET_COLLECTION", args: [] });
          return new CollectionProxy(collection, this.record);
        });
      case "runCommand":
        return this.databaseCall(name, "RUN_COMMAND", () => ({ ok: 1 }), true);
      case "getMongo":
        return this.databaseCall(name, "GET_MONGO", () => ({
          host: "localhost:27017",
          toString: host("toString", () => "connection to localhost:27017"),
        }));
      case "version":
        return this.databaseCall(name, "VERSION", () => "6.8.0");
      case "getCollectionNames":
        return this.databaseCall(name, "GET_COLLECTION_NAMES", () => []);
      case "getCollectionInfos":
        return this.databaseCall(name, "GET_COLLECTION_INFOS", () => []);
      case "getUsers":
        return this.databaseCall(name, "GET_USERS", () => []);
      case "getRoles":
        return this.databaseCall(name, "GET_ROLES", () => []);
      case "serverStatus":
        return this.databaseCall(name, "SERVER_STATUS", () => ({}));
      case "stats":
        return this.databaseCall(name, "STATS", () => ({}));
      case "getUser":
        return this.databaseCall(name, "GET_USER", () => ({}), true);
      case "getRole":
        return this.databaseCall(name, "GET_ROLE", () => ({}), true);
      case "getName":
        return this.databaseCall(name, "GET_NAME", () => "");
      case "getSiblingDB":
        return host(name, () => new DatabaseProxy(this.record, false));
      default:
        return new CollectionProxy(name, this.record);
    }
  }
}

const noop = host("print", () => undefined);

function scriptGlobals(record: (call: CapturedCall) => void): Record<string, unknown> {
  const globals: Record<string, unknown> = { db: new DatabaseProxy(record), print: noop, printjson: noop };
  for (const [name, make] of Object.entries(shellConstructors())) {
    const fn = make as (...args: unknown[]) => unknown;
    globals[name] = new HostFunction(name, (args) => fn(...args), (args) => fn(...args));
  }
  globals.Date = new HostFunction(
    "Date",
    () => new Date().toString(),
    (args) => (args.length === 0 ? new Date() : new Date(...(args as [number]))),
  );
  globals.ISODate = new HostFunction("ISODate", (args) => isoDateValue(args[0]), (args) => isoDateValue(args[0]));
  const consoleObject: Record<string, unknown> = {};
  for (const level of ["log", "info", "warn", "error", "debug"]) consoleObject[level] = noop;
  globals.console = consoleObject;
  return globals;
}

function containsAsync(node: unknown): boolean {
  if (!node || typeof node !== "object") return false;
  if (Array.isArray(node)) return node.some(containsAsync);
  const n = node as AnyNode;
  if (n.type === "AwaitExpression" || n.async === true || (n.type === "ForOfStatement" && n.await)) return true;
  return Object.keys(n).some((key) => key !== "loc" && containsAsync(n[key]));
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const MongoQueryParser = {
  parse(text: string): ParsedQuery[] {
    if (typeof text !== "string" || text.trim() === "") throw new Error(EMPTY_INPUT);
    let program: AnyNode;
    try {
      program = parseScript(text, { ecmaVersion: "latest", sourceType: "script", allowAwaitOutsideFunction: true }) as AnyNode;
    } catch (error) {
      throw new Error(USER_CODE_ERROR_PREFIX + messageOf(error), { cause: error });
    }
    if (containsAsync(program)) throw new Error(ASYNC_SCRIPT);

    const calls: CapturedCall[] = [];
    try {
      new Interpreter(scriptGlobals((call) => calls.push(call))).run(program);
    } catch (error) {
      const message = messageOf(error);
      if (!QUIET_ERRORS.some((quiet) => message.includes(quiet))) throw new Error(USER_CODE_ERROR_PREFIX + message, { cause: error });
    }

    let kept: CapturedCall[];
    if (calls.some((call) => call.operation !== "GET_COLLECTION")) {
      kept = calls.filter((call) => call.operation !== "GET_COLLECTION");
    } else {
      kept = calls.map((call) => ({ collection: call.collection, operation: "FIND", args: [{}, {}, {}] }));
    }
    if (kept.length === 0) throw new Error(NO_OPERATION);
    return kept.map(toParsedQuery);
  },
};

export function extractCollectionName(text: unknown): string | null {
  if (typeof text !== "string" || text === "") return null;
  const collapsed = text.replace(/\s+/g, " ");
  const getCollection = /db\.getCollection\(\s*["'`]?([^"'`)\s]+)/.exec(collapsed);
  if (getCollection) return getCollection[1] ?? null;
  const dotted = /db\.([A-Za-z_$][\w$]*)\./.exec(collapsed);
  if (dotted) return dotted[1] ?? null;
  const bracketed = /db\[\s*(["'])(.+?)\1\s*\]\./.exec(collapsed);
  return bracketed?.[2] ?? null;
}
