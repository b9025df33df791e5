// Handshake, server information and the commands mongosh sends as it starts.
import { Binary, ObjectId, type Document } from "bson";
import { MECHANISM, ScramConversation } from "../auth/scram.js";
import { fail } from "../errors.js";
import { authenticated, define, open, type CommandContext } from "./registry.js";

export const SERVER_VERSION = "7.0.14";
export const MAX_WIRE_VERSION = 21;
export const STAND_IN_NAME = "Tarnwick MongoDB stand-in";

export function helloReply(ctx: CommandContext, legacy: boolean): Document {
  const reply: Document = {
    ...(legacy ? { ismaster: true } : { isWritablePrimary: true }),
    helloOk: true,
    topologyVersion: { processId: processId(ctx), counter: 0 },
    maxBsonObjectSize: 16 * 1024 * 1024,
    maxMessageSizeBytes: 48000000,
    maxWriteBatchSize: 100000,
    localTime: new Date(),
    logicalSessionTimeoutMinutes: 30,
    connectionId: ctx.session.connectionId,
    minWireVersion: 0,
    maxWireVersion: MAX_WIRE_VERSION,
    readOnly: false,
  };
  const asked = ctx.cmd.saslSupportedMechs;
  if (typeof asked === "string") {
    const dot = asked.indexOf(".");
    if (dot > 0 && ctx.state.auth.user(asked.slice(0, dot), asked.slice(dot + 1))) reply.saslSupportedMechs = [MECHANISM];
  }
  reply.ok = 1;
  return reply;
}

// Changes only when the server restarts, which is all a standalone's topology version says.
function processId(ctx: CommandContext): unknown {
  return ObjectId.createFromTime(Math.floor(ctx.state.startedAt.getTime() / 1000));
}

define("hello", { access: open, handler: (ctx) => helloReply(ctx, false) });
define(["isMaster", "ismaster"], { access: open, handler: (ctx) => helloReply(ctx, true) });
define("ping", { access: open, handler: () => ({ ok: 1 }) });

define(["buildInfo", "buildinfo"], {
  access: open,
  handler: () => ({
    version: SERVER_VERSION,
    gitVersion: "0000000000000000000000000000000000000000",
    modules: [],
    allocator: "system",
    javascriptEngine: "none",
    sysInfo: "deprecated",
    versionArray: SERVER_VERSION.split(".").map(Number).concat(0),
    openssl: { running: "none", compiled: "none" },
    buildEnvironment: { distarch: "x86_64", target_arch: "x86_64", distmod: "standin" },
    bits: 64,
    debug: false,
    maxBsonObjectSize: 16 * 1024 * 1024,
    storageEngines: ["memory"],
    standIn: STAND_IN_NAME,
    ok: 1,
  }),
});

define("connectionStatus", {
  access: open,
  handler: (ctx) => {
    const users = ctx.session.users;
    const roles = ctx.state.auth.rolesOf(users);
    const reply: Document = { authInfo: { authenticatedUsers: users, authenticatedUserRoles: roles }, ok: 1 };
    if (ctx.cmd.showPrivileges) (reply.authInfo as Document).authenticatedUserPrivileges = [];
    return reply;
  },
});

define("logout", {
  access: open,
  handler: (ctx) => {
    ctx.session.users = ctx.session.users.filter((u) => u.db !== ctx.db);
    return { ok: 1 };
  },
});

define("saslStart", {
  access: open,
  handler: (ctx) => {
    if (ctx.cmd.mechanism !== MECHANISM) {
      fail("BadValue", `Received authentication for mechanism ${String(ctx.cmd.mechanism)} which is not enabled`);
    }
    const payload = Buffer.from((ctx.cmd.payload as Binary).buffer).toString("utf8");
    const conversation = new ScramConversation(payload, (user) => ctx.state.auth.user(ctx.db, user)?.credentials[MECHANISM]);
    ctx.session.sasl = { conversation, db: ctx.db };
    return { conversationId: 1, done: false, payload: new Binary(Buffer.from(conversation.firstReply)), ok: 1 };
  },
});

define("saslContinue", {
  access: open,
  handler: (ctx) => {
    const sasl = ctx.session.sasl;
    if (!sasl) fail("AuthenticationFailed", "No SASL session state found");
    const payload = Buffer.from((ctx.cmd.payload as Binary).buffer).toString("utf8");
    if (sasl.conversation.done) {
      ctx.session.sasl = undefined;
      return { conversationId: 1, done: true, payload: new Binary(Buffer.alloc(0)), ok: 1 };
    }
    let final: string;
    try {
      final = sasl.conversation.finish(payload);
    } finally {
      if (!sasl.conversation.done) ctx.session.sasl = undefined;
    }
    const user = { user: sasl.conversation.user, db: sasl.db };
    ctx.session.users = [...ctx.session.users.filter((u) => u.db !== user.db), user];
    return { conversationId: 1, done: true, payload: new Binary(Buffer.from(final)), ok: 1 };
  },
});

define("endSessions", { access: open, handler: () => ({ ok: 1 }) });
define(["killAllSessions", "refreshSessions", "startSession"], { access: authenticated, handler: () => ({ ok: 1 }) });

define("getParameter", {
  access: authenticated,
  handler: (ctx) => {
    const reply: Document = {};
    if (ctx.cmd.featureCompatibilityVersion !== undefined || ctx.cmd.getParameter === "*") {
      reply.featureCompatibilityVersion = { version: "7.0" };
    }
    reply.ok = 1;
    return reply;
  },
});

define("getLog", {
  access: authenticated,
  handler: (ctx) => (ctx.cmd.getLog === "*" ? { names: ["global", "startupWarnings"], ok: 1 } : { totalLinesWritten: 0, log: [], ok: 1 }),
});

define("getCmdLineOpts", { access: authenticated, handler: () => ({ argv: ["mongod"], parsed: {}, ok: 1 }) });
define("whatsmyuri", { access: authenticated, handler: () => ({ you: "127.0.0.1:0", ok: 1 }) });
define("hostInfo", {
  access: authenticated,
  handler: () => ({ system: { currentTime: new Date(), hostname: "localhost", cpuArch: "x86_64" }, os: { type: "Linux" }, extra: {}, ok: 1 }),
});
define("serverStatus", {
  access: authenticated,
  handler: (ctx) => ({
    host: "localhost", version: SERVER_VERSION, process: "mongod", pid: process.pid,
    uptime: Math.floor((Date.now() - ctx.state.startedAt.getTime()) / 1000), localTime: new Date(),
    connections: { current: 1, available: 1000 }, storageEngine: { name: "memory" }, ok: 1,
  }),
});
define("listCommands", { access: open, handler: () => ({ commands: {}, ok: 1 }) });
