// Command line: node dist/cli.js [--port N] [--data-dir DIR] [--sample] [--users-file FILE | --users-stdin]
//   [--tls-cert FILE --tls-key FILE]
// Users come as JSON from a file or standard input, never from arguments, which every process can read.
import fs from "node:fs";
import { startMongoServer, type UserSeed } from "./index.js";

function usage(message: string): never {
  process.stderr.write(`${message}\nusage: cli.js [--port N] [--data-dir DIR] [--sample] [--users-file FILE | --users-stdin] [--tls-cert FILE --tls-key FILE]\n`);
  process.exit(2);
}

function parseUsers(text: string): UserSeed[] {
  const parsed: unknown = JSON.parse(text);
  const list = Array.isArray(parsed) ? parsed : [parsed];
  for (const u of list) {
    if (!u || typeof u.user !== "string" || typeof u.pwd !== "string") usage("each user needs a \"user\" and a \"pwd\" string");
  }
  return list as UserSeed[];
}

async function main(): Promise<void> {
  const args = process.argv.slice(2);
  let port = 27017;
  let dataDir: string | undefined;
  let sample = false;
  let users: UserSeed[] | undefined;
  let tlsCert: string | undefined;
  let tlsKey: string | undefined;
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    const value = () => args[++i] ?? usage(`${arg} needs a value`);
    if (arg === "--port") {
      port = Number(value());
      if (!Number.isInteger(port) || port < 0 || port > 65535) usage("--port must be a port number");
    } else if (arg === "--data-dir") dataDir = value();
    else if (arg === "--sample") sample = true;
    else if (arg === "--users-file") users = parseUsers(fs.readFileSync(value(), "utf8"));
    else if (arg === "--users-stdin") users = parseUsers(fs.readFileSync(0, "utf8"));
    else if (arg === "--tls-cert") tlsCert = value();
    else if (arg === "--tls-key") tlsKey = value();
    else usage(`unknown argument ${arg}`);
  }
  if ((tlsCert === undefined) !== (tlsKey === undefined)) usage("--tls-cert and --tls-key go together");
  const tls = tlsCert && tlsKey ? { cert: fs.readFileSync(tlsCert), key: fs.readFileSync(tlsKey) } : undefined;
  const server = await startMongoServer({ port, dataDir, sample, users, ...(tls ? { tls } : {}) });
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    server.stop().then(() => process.exit(0), (err) => {
      process.stderr.write(`${String(err)}\n`);
      process.exit(1);
    });
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  // Only once the handlers are in place: whoever reads the line may signal at once.
  process.stdout.write(`MongoDB stand-in ready on port ${server.port}\n${server.uri}\n`);
}

main().catch((err) => {
  process.stderr.write(`MongoDB stand-in failed to start: ${err instanceof Error ? err.message : String(err)}\n`);
  process.exit(1);
});
