// Rules that clean persisted data field by field. A rule returns the cleaned
// value, or undefined ("no value") when the input is invalid; containers drop
// what fails instead of failing whole, so a partly damaged record still loads
// its good parts.
export type Rule<T> = (value: unknown) => T | undefined;

export const text: Rule<string> = (value) => (typeof value === "string" ? value : undefined);

export const nonEmptyText: Rule<string> = (value) =>
  typeof value === "string" && value.length > 0 ? value : undefined;

export const boolean: Rule<boolean> = (value) => (typeof value === "boolean" ? value : undefined);

export const finiteNumber: Rule<number> = (value) =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

export const plainObject: Rule<Record<string, unknown>> = (value) => (isPlainObject(value) ? value : undefined);

export function oneOf<const T extends string>(choices: readonly T[]): Rule<T> {
  return (value) => (typeof value === "string" && (choices as readonly string[]).includes(value) ? (value as T) : undefined);
}

export function nullable<T>(rule: Rule<T>): Rule<T | null> {
  return (value) => (value === null ? null : rule(value));
}

/** Drops invalid items; with a maximum, keeps the last `max` items. */
export function listOf<T>(rule: Rule<T>, max?: number): Rule<T[]> {
  return (value) => {
    if (!Array.isArray(value)) return undefined;
    const kept: T[] = [];
    for (const item of value) {
      const cleaned = rule(item);
      if (cleaned !== undefined) kept.push(cleaned);
    }
    return max !== undefined && kept.length > max ? kept.slice(kept.length - max) : kept;
  };
}

/** Drops invalid values. */
export function mapOf<T>(rule: Rule<T>): Rule<Record<string, T>> {
  return (value) => {
    if (!isPlainObject(value)) return undefined;
    const kept: Record<string, T> = {};
    for (const [key, item] of Object.entries(value)) {
      const cleaned = rule(item);
      if (cleaned !== undefined) kept[key] = cleaned;
    }
    return kept;
  };
}

export interface ObjectOptions {
  /** Fields without which the whole object is no value. */
  required?: readonly string[];
  /** Values for fields that are missing or invalid. */
  defaults?: Record<string, unknown>;
}

/**
 * An object of named fields: only keys that are present are checked, invalid
 * values are dropped (or replaced by their default), unnamed keys are left out.
 */
export function objectOf<T extends object = Record<string, unknown>>(
  fields: Record<string, Rule<unknown>>,
  options: ObjectOptions = {},
): Rule<T> {
  return (value) => {
    if (!isPlainObject(value)) return undefined;
    const out: Record<string, unknown> = {};
    for (const [name, rule] of Object.entries(fields)) {
      const cleaned = Object.hasOwn(value, name) ? rule(value[name]) : undefined;
      if (cleaned !== undefined) {
        out[name] = cleaned;
      } else if (options.defaults && Object.hasOwn(options.defaults, name)) {
        out[name] = options.defaults[name];
      } else if (options.required?.includes(name)) {
        return undefined;
      }
    }
    return out as T;
  };
}
