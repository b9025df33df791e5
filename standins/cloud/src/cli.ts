#!/usr/bin/env node
import { addMember } from "./add-member.js";
import { parseArguments } from "./options.js";
import { startCloudServer, type CloudServer } from "./server.js";

// node dist/cli.js --port 0 [--data-dir DIR] [--web-root DIR] [--test-controls]
//   [--access-token-seconds N] [--allow-origin ORIGIN]...
// Prints "Cloud stand-in ready on port N" once it listens, then one line per mail sent.
// Ends with status 0 on SIGTERM or SIGINT.
// node dist/cli.js add-member --data-dir DIR MEMBER_EMAIL OWNER_EMAIL: see add-member.ts.
if (process.argv[2] === "add-member") {
  const outcome = addMember(process.argv.slice(3));
  (outcome.ok ? process.stdout : process.stderr).write(`${outcome.message}\n`);
  process.exit(outcome.ok ? 0 : 2);
}
const parsed = parseArguments(process.argv.slice(2));
if (!parsed.ok) {
  process.stderr.write(`cloud stand-in: ${parsed.message}\n`);
  process.exit(2);
}

let server: CloudServer;
try {
  server = await startCloudServer(parsed.options);
} catch (error) {
  process.stderr.write(`cloud stand-in: could not start: ${error instanceof Error ? error.message : String(error)}\n`);
  process.exit(1);
}
server.mailer.on("mail", (mail) => process.stdout.write(`Mail to ${mail.to}: ${mail.subject} ${mail.link}\n`));

let stopping = false;
async function stop(): Promise<void> {
  if (stopping) return;
  stopping = true;
  const forced = setTimeout(() => process.exit(0), 2000);
  forced.unref();
  await server.close().catch(() => undefined);
  process.exit(0);
}
process.on("SIGTERM", () => void stop());
process.on("SIGINT", () => void stop());
// Only now: whoever reads the line may signal at once, and a signal before the
// handlers are in place would end the process without its clean-up.
process.stdout.write(`Cloud stand-in ready on port ${server.port}\n`);
