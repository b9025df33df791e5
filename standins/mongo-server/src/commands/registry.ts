// The command table: each command's handler and what it needs from the caller's rights.
import type { Document } from "bson";
import type { Catalog } from "../engine/catalog.js";
import type { Cursors } from "../engine/cursors.js";
import type { AuthStore } from "../auth/users.js";
import type { ScramConversation } from "../auth/scram.js";
import { fail } from "../errors.js";
import type { Budget } from "../engine/budget.js";

export interface Session {
  connectionId: number;
  users: { user: string; db: string }[];
  sasl?: { conversation: ScramConversation; db: string };
}

export interface ServerState {
  catalog: Catalog;
  cursors: Cursors;
  auth: AuthStore;
  startedAt: Date;
  // The time limit of an operation that names none.
  defaultMaxTimeMS: number;
}

export interface CommandContext {
  state: ServerState;
  session: Session;
  db: string;
  cmd: Document;
  name: string;
  budget: Budget;
}

// A right asked of the caller: an action on a database, or on one collection of it.
export interface Privilege {
  db: string;
  collection?: string;
  action: string;
}

export type Access =
  | { kind: "open" } // answers before authentication
  | { kind: "authenticated" } // any authenticated caller
  | { kind: "privileges"; of: (ctx: CommandContext) => Privilege[] };

export interface CommandDef {
  handler: (ctx: CommandContext) => Document | Promise<Document>;
  access: Access;
}

export const commands = new Map<string, CommandDef>();

export function define(names: string | string[], def: CommandDef): void {
  for (const name of Array.isArray(names) ? names : [names]) commands.set(name, def);
}

export const open: Access = { kind: "open" };
export const authenticated: Access = { kind: "authenticated" };

// The common case: one action on the collection named by the command's value.
export function onCollection(...actions: string[]): Access {
  return {
    kind: "privileges",
    of: (ctx) => actions.map((action) => ({ db: ctx.db, collection: String(ctx.cmd[ctx.name]), action })),
  };
}

export function onDatabase(...actions: string[]): Access {
  return { kind: "privileges", of: (ctx) => actions.map((action) => ({ db: ctx.db, action })) };
}

export function collectionName(ctx: CommandContext): string {
  const v = ctx.cmd[ctx.name];
  if (typeof v !== "string" || v.length === 0) {
    fail("InvalidNamespace", `collection name has invalid type ${typeof v}`);
  }
  return v;
}
