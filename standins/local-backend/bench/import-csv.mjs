// Benchmark, run by hand (not a test): 100,000 CSV rows imported through the task path of the
// built stand-in (npm run build first) into the MongoDB stand-in; prints documents per second
// and the backend process's peak resident memory. Usage: node bench/import-csv.mjs [rows]
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const HERE = import.meta.dirname;
const ROWS = Number(process.argv[2] ?? 100000);
const uid = "bench-user";

// the backend answers only requests that carry the secret it was started with
const secret = randomBytes(32).toString("hex");

function start(command, args, line) {
  const child = spawn(process.execPath, [command, ...args], { stdio: ["pipe", "pipe", "pipe"], env: { ...process.env, TARNWICK_BACKEND_SECRET: secret } });
  return new Promise((resolve, reject) => {
    let output = "";
    const look = (chunk) => {
      output += chunk;
      const match = line.exec(output);
      if (match) resolve({ child, port: Number(match[1]) });
    };
    child.stdout.on("data", look);
    child.stderr.on("data", look);
    child.on("exit", (code) => reject(new Error(`${command} ended with ${code}: ${output}`)));
  });
}

const peakKb = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

const configDir = mkdtempSync(path.join(tmpdir(), "import-bench."));
const mongo = await start(path.resolve(HERE, "../../mongo-server/dist/cli.js"), ["--port", "0"], /ready on port (\d+)/);
const backend = await start(path.resolve(HERE, "../dist/main.js"), ["--config-path", configDir], /Running FastAPI on port (\d+)/);
const base = `http://127.0.0.1:${backend.port}/api/v1`;
try {
  const created = await fetch(`${base}/connections/?storage_type=local`, {
    method: "POST",
    headers: { uid, "content-type": "application/json", "X-Backend-Secret": secret },
    body: JSON.stringify({
      name: "Bench",
      server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
      auth: { mechanism: "none", auth_source: "admin" },
      ssl: { enabled: false, allow_invalid_certificates: false, allow_invalid_hostnames: false, tls_protocol: "TLS" },
    }),
  }).then((r) => r.json());
  const c = created.data.id;
  await fetch(`${base}/connections/${c}`, { headers: { uid, "X-Backend-Secret": secret } });

  const lines = ["name,age,score,email,joined"];
  for (let i = 0; i < ROWS; i++) lines.push(`user ${i},${20 + (i % 60)},${(i * 0.37).toFixed(2)},u${i}@example.com,2024-01-${String(1 + (i % 28)).padStart(2, "0")}`);
  const csv = lines.join("\n");
  const baseline = peakKb(backend.child.pid);

  const began = performance.now();
  const form = new FormData();
  form.append("file", new Blob([csv]), "bench.csv");
  form.append("config", JSON.stringify({ file_format: "CSV", collection_name: "bench", delimiter: "COMMA", import_mode: "skip" }));
  const started = await fetch(`${base}/data/${c}/bench/import`, { method: "POST", body: form, headers: { uid, "X-Backend-Secret": secret } }).then((r) => r.json());
  const accepted = performance.now();
  let record;
  for (;;) {
    record = await fetch(`${base}/tasks/status/${started.task_id}`, { headers: { uid, "X-Backend-Secret": secret } }).then((r) => r.json());
    if (["completed", "failed", "aborted"].includes(record.status)) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const seconds = (performance.now() - began) / 1000;
  const peak = peakKb(backend.child.pid);
  console.log(JSON.stringify({
    rows: ROWS,
    csv_mb: +(csv.length / 1048576).toFixed(1),
    status: record.status,
    written: record.processed_documents,
    upload_and_parse_s: +((accepted - began) / 1000).toFixed(2),
    total_s: +seconds.toFixed(2),
    documents_per_second: Math.round(record.processed_documents / seconds),
    backend_peak_rss_mb: Math.round(peak / 1024),
    backend_rss_before_mb: Math.round(baseline / 1024),
  }));
} finally {
  backend.child.kill("SIGKILL");
  mongo.child.kill("SIGTERM");
  rmSync(configDir, { recursive: true, force: true });
}
