// Server errors as the wire shows them: errmsg, code, codeName.

export const ErrorCodes = {
  InternalError: 1,
  BadValue: 2,
  NoSuchKey: 4,
  UserNotFound: 11,
  Unauthorized: 13,
  TypeMismatch: 14,
  ConflictingUpdateOperators: 40,
  Overflow: 15,
  AuthenticationFailed: 18,
  IllegalOperation: 20,
  NamespaceNotFound: 26,
  IndexNotFound: 27,
  RoleNotFound: 31,
  CursorNotFound: 43,
  MaxTimeMSExpired: 50,
  NamespaceExists: 48,
  DollarPrefixedFieldName: 52,
  CommandNotFound: 59,
  ImmutableField: 66,
  InvalidOptions: 72,
  CannotCreateIndex: 67,
  InvalidNamespace: 73,
  IndexOptionsConflict: 85,
  IndexKeySpecsConflict: 86,
  CommandNotSupportedOnView: 166,
  FailedToParse: 9,
  MechanismUnavailable: 334,
  DuplicateKey: 11000,
  IDLUnknownField: 40415,
  MergeStageNoMatchingDocument: 13113,
  Location40324: 40324,
  Location40601: 40601,
  Location51002: 51002,
  Location51003: 51003,
} as const;

export type ErrorCodeName = keyof typeof ErrorCodes;

const namesByCode = new Map<number, string>(
  Object.entries(ErrorCodes).map(([name, code]) => [code, name]),
);

export function codeNameOf(code: number): string {
  return namesByCode.get(code) ?? `Location${code}`;
}

export class MongoError extends Error {
  readonly code: number;
  readonly codeName: string;
  readonly extra: Record<string, unknown>;

  constructor(code: number, message: string, extra: Record<string, unknown> = {}) {
    super(message);
    this.code = code;
    this.codeName = codeNameOf(code);
    this.extra = extra;
  }

  toReply(): Record<string, unknown> {
    return { ok: 0, errmsg: this.message, code: this.code, codeName: this.codeName, ...this.extra };
  }
}

export function fail(name: ErrorCodeName, message: string, extra?: Record<string, unknown>): never {
  throw new MongoError(ErrorCodes[name], message, extra);
}

// A write error entry as writeErrors carries it.
export function writeErrorOf(index: number, err: MongoError): Record<string, unknown> {
  return { index, code: err.code, errmsg: err.message, ...err.extra };
}

// Thrown from synchronous evaluation when it needs a result that is being worked out elsewhere: the operation
// waits for it and runs again, and the result is then at hand. It passes every conversion to a server error.
export class NeedsTime extends Error {
  constructor(readonly pending: Promise<void>) {
    super("evaluation needs more time");
  }
}

// Whatever mingo or our own code throws becomes a server error; mingo's messages name the operator.
export function asMongoError(err: unknown): MongoError {
  if (err instanceof NeedsTime) throw err;
  if (err instanceof MongoError) return err;
  const message = err instanceof Error ? err.message : String(err);
  const stage = /unregistered pipeline operator (\$\w+)/.exec(message);
  if (stage) return new MongoError(ErrorCodes.Location40324, `Unrecognized pipeline stage name: '${stage[1]}'`);
  const op = /unknown (?:query |top level )?operator:? '?(\$\w+)/i.exec(message)
    ?? /unknown update operator: '(\$\w+)'/i.exec(message)
    ?? /'(\$\w+)' is not registered/.exec(message)
    ?? /unknown (?:expression )?operator (\$\w+)/i.exec(message);
  if (op) return new MongoError(ErrorCodes.BadValue, `unknown operator: ${op[1]}`);
  const regex = /^Invalid regular expression: \/.*\/[a-z]*: (.*)$/s.exec(message);
  if (regex) return new MongoError(51091, `Regular expression is invalid: ${regex[1]}`);
  return new MongoError(ErrorCodes.BadValue, message);
}
