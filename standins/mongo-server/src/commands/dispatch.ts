// Runs one command: checks it is known, allowed and not a transaction, then hands it to its handler.
import type { Document } from "bson";
import { asMongoError, ErrorCodes, fail, MongoError, NeedsTime } from "../errors.js";
import { Budget, runBounded } from "../engine/budget.js";
import { commands, type CommandContext, type ServerState, type Session } from "./registry.js";
import "./handshake.js";
import "./crud.js";
import "./aggregate.js";
import "./catalog.js";
import "./users.js";
import "./explain.js";

const TRANSACTION_COMMANDS = new Set(["commitTransaction", "abortTransaction"]);

function describe(cmd: Document, name: string): string {
  return `{ ${name}: ${JSON.stringify(cmd[name])} }`;
}

function authorize(ctx: CommandContext): void {
  const def = commands.get(ctx.name)!;
  const { auth } = ctx.state;
  if (def.access.kind === "open" || !auth.enforcing) return;
  if (ctx.session.users.length === 0) fail("Unauthorized", `Command ${ctx.name} requires authentication`);
  if (def.access.kind === "authenticated") return;
  for (const p of def.access.of(ctx)) {
    if (!auth.allows(ctx.session.users, p)) {
      fail("Unauthorized", `not authorized on ${p.db} to execute command ${describe(ctx.cmd, ctx.name)}`);
    }
  }
}

export async function runCommand(state: ServerState, session: Session, cmd: Document): Promise<Document> {
  const name = Object.keys(cmd)[0] ?? "";
  const db = typeof cmd.$db === "string" ? cmd.$db : "admin";
  try {
    if (cmd.txnNumber !== undefined || cmd.startTransaction !== undefined || TRANSACTION_COMMANDS.has(name)) {
      fail("IllegalOperation", "Transaction numbers are only allowed on a replica set member or mongos");
    }
    if (!commands.has(name)) fail("CommandNotFound", `no such command: '${name}'`);
    const ctx: CommandContext = { state, session, db, cmd, name, budget: Budget.of(cmd.maxTimeMS, state.defaultMaxTimeMS) };
    authorize(ctx);
    return await runBounded(ctx.budget, () => commands.get(name)!.handler(ctx));
  } catch (err) {
    const e = err instanceof NeedsTime ? new MongoError(ErrorCodes.InternalError, "evaluation did not settle") : asMongoError(err);
    return e.toReply();
  }
}
