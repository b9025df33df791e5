import { createInterface } from "node:readline";
import { parseOptions } from "./config.js";
import { SECRET_VARIABLE } from "./launch-secret.js";
import { buildBackend } from "./server.js";

// Started by the native supervisor as binaries/py_backend (through the launcher) or by tests.
// The supervisor reads the port from the "Running FastAPI on port N" line and stops the
// process by writing "shutdown" to its standard input.
const parsed = parseOptions(process.argv.slice(2), process.env);
if (!parsed.ok) {
  console.error(`local-backend: ${parsed.message}`);
  process.exit(2);
}
// The programs it runs (mongosh) have no business with it.
delete process.env[SECRET_VARIABLE];

const backend = await buildBackend(parsed.options);
await backend.app.listen({ host: "127.0.0.1", port: 0 });
const address = backend.server.address();
const port = typeof address === "object" && address ? address.port : 0;

let stopping = false;
async function stop(): Promise<void> {
  if (stopping) return;
  stopping = true;
  // Open sockets would keep the server from closing; a bounded wait keeps the exit prompt.
  const forced = setTimeout(() => process.exit(0), 2000);
  forced.unref();
  backend.io.disconnectSockets(true);
  await backend.io.close().catch(() => undefined);
  await backend.app.close().catch(() => undefined);
  process.exit(0);
}

const input = createInterface({ input: process.stdin });
input.on("line", (line) => {
  if (line.trim() === "shutdown") void stop();
});
input.on("close", () => void stop());
process.on("SIGTERM", () => void stop());
// Only once the handlers are in place: whoever reads the line may signal at once.
process.stdout.write(`Running FastAPI on port ${port}\n`);
