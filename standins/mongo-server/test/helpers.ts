import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { MongoClient } from "mongodb";

export function tempDir(prefix: string): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), `mongo-standin-${prefix}-`));
}

export function client(uri: string, options: ConstructorParameters<typeof MongoClient>[1] = {}): MongoClient {
  return new MongoClient(uri, { serverSelectionTimeoutMS: 5000, connectTimeoutMS: 5000, ...options });
}

// The server error a promise fails with, as the fields a caller sees.
export async function serverError(p: Promise<unknown>): Promise<{ code?: number; codeName?: string; [k: string]: unknown }> {
  try {
    await p;
  } catch (err) {
    const e = err as { code?: number; codeName?: string; keyValue?: unknown; keyPattern?: unknown; writeErrors?: { index: number; code: number }[] };
    const writeErrors = e.writeErrors?.map((w) => ({ index: w.index, code: w.code }));
    return {
      code: e.code, codeName: e.codeName,
      ...(e.keyValue ? { keyValue: e.keyValue } : {}), ...(e.keyPattern ? { keyPattern: e.keyPattern } : {}), ...(writeErrors ? { writeErrors } : {}),
    };
  }
  throw new Error("expected the operation to fail");
}
