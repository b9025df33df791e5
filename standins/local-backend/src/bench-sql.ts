// Benchmark: the SQL translate round trip over HTTP (request, parse, translate, shell command,
// reply), median and 95th percentile in ms, for a plain find and a join with grouping.
// The stand-in runs as its own process, as the supervisor starts it.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { SECRET_HEADER, SECRET_VARIABLE } from "./launch-secret.js";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const RUNS = 300;
const STATEMENTS = {
  find: "SELECT name, email FROM users WHERE age >= 30 AND city IN ('Oslo', 'Rome') ORDER BY name LIMIT 20",
  "join + group": "SELECT u.city, COUNT(*) AS orders, SUM(o.total) AS spent FROM users u JOIN orders o ON u._id = o.user_id WHERE o.item LIKE 'a.b%' GROUP BY u.city HAVING spent > 10 ORDER BY spent DESC",
};

const percentile = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))]!;

async function main(): Promise<void> {
  const configDir = mkdtempSync(path.join(tmpdir(), "sql-bench."));
  const secret = randomBytes(32).toString("hex");
  const child = spawn(process.execPath, [fileURLToPath(new URL("./main.js", import.meta.url)), "--config-path", configDir], {
    stdio: ["pipe", "pipe", "inherit"],
    env: { ...process.env, [SECRET_VARIABLE]: secret },
  });
  const port = await new Promise<number>((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const match = /Running FastAPI on port (\d+)/.exec(out);
      if (match) resolve(Number(match[1]));
    });
    child.on("exit", (code) => reject(new Error(`the stand-in exited with ${code}`)));
  });
  try {
    for (const [name, sql] of Object.entries(STATEMENTS)) {
      const times: number[] = [];
      for (let i = 0; i < RUNS + 20; i += 1) {
        const started = performance.now();
        const response = await fetch(`http://127.0.0.1:${port}/api/v1/sql/translate/bench`, {
          method: "POST",
          headers: { "content-type": "application/json", uid: "bench", [SECRET_HEADER]: secret },
          body: JSON.stringify({ sql_query: sql, database: "shop" }),
        });
        const body = (await response.json()) as { mongodb_shell_command?: string };
        if (!body.mongodb_shell_command) throw new Error(`no translation: ${JSON.stringify(body)}`);
        if (i >= 20) times.push(performance.now() - started);
      }
      console.log(`sql translate round trip (${name}): median ${percentile(times, 0.5).toFixed(2)} ms, p95 ${percentile(times, 0.95).toFixed(2)} ms over ${RUNS} runs`);
    }
  } finally {
    child.stdin.end("shutdown\n");
    child.kill("SIGTERM");
    rmSync(configDir, { recursive: true, force: true });
  }
}

await main();
