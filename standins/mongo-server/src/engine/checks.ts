// The mistakes a server refuses before it runs anything, each with the server's code and wording.
import { Timestamp, type Document } from "bson";
import { bsonTypeName, isNumeric, isPlainObject } from "../bson/values.js";
import { ErrorCodes, fail, MongoError } from "../errors.js";
import { formatValue } from "./format_value.js";
import { hasText } from "./text.js";

function stageError(code: number, message: string): never {
  throw new MongoError(code, message);
}

// A projection either includes or excludes; _id may be excluded from an inclusion.
// A find's projection names no stage in its message.
export function checkProjection(projection: unknown, stage?: string): void {
  if (!isPlainObject(projection)) return;
  let mode: "inclusion" | "exclusion" | undefined;
  const walk = (spec: Document, prefix: string) => {
    for (const [k, v] of Object.entries(spec)) {
      const path = prefix ? `${prefix}.${k}` : k;
      // {$meta: ...} takes neither side.
      if (isPlainObject(v) && "$meta" in v) continue;
      if (isPlainObject(v) && !Object.keys(v).some((x) => x.startsWith("$"))) {
        walk(v, path);
        continue;
      }
      const flag = typeof v === "boolean" || isNumeric(v) ? (Number(v.valueOf()) ? "inclusion" : "exclusion") : "inclusion";
      if (path === "_id" && flag === "exclusion") continue;
      if (mode && mode !== flag) {
        const doing = flag === "exclusion" ? "exclusion" : "inclusion";
        const message = `Cannot do ${doing} on field ${path} in ${mode} projection`;
        stageError(31254, stage ? `Invalid ${stage} :: caused by :: ${message}` : message);
      }
      mode = flag;
    }
  };
  walk(projection, "");
}

export function checkSort(spec: unknown): void {
  if (!isPlainObject(spec)) return;
  for (const v of Object.values(spec)) {
    if (isPlainObject(v) && "$meta" in v) continue;
    const n = isNumeric(v) ? Number(v.valueOf()) : NaN;
    if (n !== 1 && n !== -1) stageError(15975, "$sort key ordering must be 1 (for ascending) or -1 (for descending)");
  }
}

// Checks every stage, and the pipelines nested in $facet, $lookup and $unionWith.
export function checkPipeline(pipeline: Document[], nested = false): void {
  for (const [at, stage] of pipeline.entries()) {
    if (!isPlainObject(stage)) continue;
    const [name] = Object.keys(stage);
    const spec = stage[name];
    switch (name) {
      case "$match":
        // A $text match reads the collection's text index, so only the pipeline's first stage can hold one.
        if ((nested || at > 0) && hasText(spec)) stageError(17313, "$match with $text is only allowed as the first pipeline stage");
        break;
      case "$group":
        if (!isPlainObject(spec) || !("_id" in spec)) stageError(15955, "a group specification must include an _id");
        break;
      case "$project":
        checkProjection(spec, "$project");
        break;
      case "$sort":
        checkSort(spec);
        break;
      case "$limit": {
        const n = isNumeric(spec) ? Number(spec.valueOf()) : NaN;
        if (!(n > 0)) stageError(15958, "the limit must be positive");
        break;
      }
      case "$skip": {
        const n = isNumeric(spec) ? Number(spec.valueOf()) : NaN;
        if (!(n >= 0)) stageError(15956, "invalid argument to $skip stage: Expected a non-negative number in: $skip: " + String(spec));
        break;
      }
      case "$unwind": {
        const path = isPlainObject(spec) ? spec.path : spec;
        if (typeof path === "string" && !path.startsWith("$")) stageError(28818, `path option to $unwind stage should be prefixed with a '$': ${path}`);
        break;
      }
      case "$geoNear":
        if (pipeline.indexOf(stage) !== 0) stageError(40602, "$geoNear is only valid as the first stage in a pipeline");
        break;
      case "$facet":
        if (isPlainObject(spec)) for (const sub of Object.values(spec)) if (Array.isArray(sub)) checkPipeline(sub as Document[], true);
        break;
      case "$lookup":
      case "$unionWith":
        if (isPlainObject(spec) && Array.isArray(spec.pipeline)) checkPipeline(spec.pipeline as Document[], true);
        break;
    }
  }
}

// Two operators of one update may not touch the same path, nor one path and a path inside it.
export function checkUpdatePaths(modifier: Document): void {
  const seen: string[] = [];
  for (const [op, fields] of Object.entries(modifier)) {
    if (!isPlainObject(fields)) continue;
    const paths = [...Object.keys(fields), ...(op === "$rename" ? Object.values(fields).map(String) : [])];
    for (const path of paths) {
      const clash = seen.find((p) => p === path || p.startsWith(`${path}.`) || path.startsWith(`${p}.`));
      if (clash !== undefined) fail("ConflictingUpdateOperators", `Updating the path '${path}' would create a conflict at '${clash.length < path.length ? clash : path}'`);
      seen.push(path);
    }
  }
}

export function checkArithmeticArguments(modifier: Document): void {
  for (const [op, verb] of [["$inc", "increment"], ["$mul", "multiply"]] as const) {
    const fields = modifier[op];
    if (!isPlainObject(fields)) continue;
    for (const [path, v] of Object.entries(fields)) {
      if (!isNumeric(v)) fail("TypeMismatch", `Cannot ${verb} with non-numeric argument: {${path}: ${formatValue(v)}}`);
    }
  }
}

function idShown(doc: Document): string {
  return `{_id: ${formatValue(doc._id)}}`;
}

function valueAtPath(doc: Document, path: string): unknown {
  let at: unknown = doc;
  for (const p of path.split(".")) {
    if (!isPlainObject(at)) return undefined;
    at = at[p];
  }
  return at;
}

// What the document holds must suit the operator: numbers for $inc and $mul, arrays for $push and $addToSet.
export function checkTargets(doc: Document, modifier: Document): void {
  for (const op of ["$inc", "$mul"]) {
    const fields = modifier[op];
    if (!isPlainObject(fields)) continue;
    for (const path of Object.keys(fields)) {
      if (path.includes("$")) continue;
      const v = valueAtPath(doc, path);
      if (v !== undefined && !isNumeric(v)) {
        fail("TypeMismatch", `Cannot apply ${op} to a value of non-numeric type. ${idShown(doc)} has the field '${path.split(".").pop()}' of non-numeric type ${bsonTypeName(v)}`);
      }
    }
  }
  for (const op of ["$push", "$addToSet", "$pull", "$pullAll", "$pop"]) {
    const fields = modifier[op];
    if (!isPlainObject(fields)) continue;
    for (const path of Object.keys(fields)) {
      if (path.includes("$")) continue;
      const v = valueAtPath(doc, path);
      if (v === undefined || Array.isArray(v)) continue;
      if (op === "$pull" || op === "$pullAll" || op === "$pop") {
        fail("BadValue", `Cannot apply ${op} to a non-array value`);
      }
      fail("BadValue", `The field '${path}' must be an array but is of type ${bsonTypeName(v)} in document ${idShown(doc)}`);
    }
  }
}

let lastTimestampSecond = 0;
let timestampIncrement = 0;

// $currentDate as $set: a Date, or a Timestamp when asked for one.
export function currentDateAsSet(modifier: Document): void {
  const fields = modifier.$currentDate;
  if (!isPlainObject(fields)) return;
  const now = new Date();
  const set: Document = { ...(isPlainObject(modifier.$set) ? modifier.$set : {}) };
  for (const [path, spec] of Object.entries(fields)) {
    const kind = isPlainObject(spec) ? spec.$type : spec === true ? "date" : undefined;
    if (kind === "timestamp") {
      const t = Math.floor(now.getTime() / 1000);
      timestampIncrement = t === lastTimestampSecond ? timestampIncrement + 1 : 1;
      lastTimestampSecond = t;
      set[path] = new Timestamp({ t, i: timestampIncrement });
    } else if (kind === "date") {
      set[path] = now;
    } else {
      fail("BadValue", `${isPlainObject(spec) ? "The '$type' string field is required to be 'date' or 'timestamp'" : "date/timestamp value for $currentDate must be a boolean or an object"}: {$currentDate: {${path}: ${formatValue(spec)}}}`);
    }
  }
  modifier.$set = set;
  delete modifier.$currentDate;
}

// An _id may hold no field whose name starts with "$".
export function checkIdForStorage(id: unknown): void {
  const stack: unknown[] = [id];
  while (stack.length) {
    const v = stack.pop();
    if (Array.isArray(v)) stack.push(...v);
    else if (isPlainObject(v)) {
      for (const [k, x] of Object.entries(v)) {
        if (k.startsWith("$")) throw new MongoError(ErrorCodes.DollarPrefixedFieldName, `_id fields may not contain '$'-prefixed fields: ${k} is not valid for storage.`);
        stack.push(x);
      }
    }
  }
}

// A hint names an index the collection has (by name or key pattern), or $natural.
export function checkHint(hint: unknown, indexes: { name: string; key: Document }[]): void {
  if (hint === undefined || hint === null) return;
  if (typeof hint === "string" ? indexes.some((i) => i.name === hint) : isPlainObject(hint)
    && ("$natural" in hint || Object.keys(hint).length === 0 || indexes.some((i) => JSON.stringify(i.key) === JSON.stringify(hint)))) return;
  fail("BadValue", "error processing query: planner returned error :: caused by :: hint provided does not correspond to an existing index");
}
