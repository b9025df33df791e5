// Benchmark through the driver: median ms and documents per second for find({}), insertMany and $group of 10,000.
// The server runs as its own process, as a real one would, so the driver's work is not counted against it.
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { MongoClient } from "mongodb";

const DOCS = 10000;
const RUNS = 7;

function documents(): Record<string, unknown>[] {
  return Array.from({ length: DOCS }, (_, i) => ({
    n: i, name: `item ${i}`, price: i * 1.25, tags: ["a", "b", String(i % 7)], nested: { at: new Date(1700000000000 + i), ok: i % 2 === 0 },
  }));
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function startServer(): Promise<{ uri: string; stop: () => void }> {
  const child = spawn(process.execPath, [fileURLToPath(new URL("./cli.js", import.meta.url)), "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /ready on port (\d+)/.exec(out);
      if (m) resolve({ uri: `mongodb://127.0.0.1:${m[1]}/`, stop: () => child.kill("SIGTERM") });
    });
    child.on("exit", (code) => reject(new Error(`server exited with ${code}`)));
  });
}

async function main(): Promise<void> {
  const server = await startServer();
  const client = new MongoClient(server.uri);
  try {
    const db = client.db("bench");
    const inserts: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      await db.collection("t").drop();
      const docs = documents();
      const t0 = performance.now();
      await db.collection("t").insertMany(docs);
      inserts.push(performance.now() - t0);
    }
    const finds: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      const t0 = performance.now();
      const got = await db.collection("t").find({}).toArray();
      finds.push(performance.now() - t0);
      if (got.length !== DOCS) throw new Error(`find returned ${got.length} documents`);
    }
    const groupings = async (id: unknown, groups: number) => {
      const times: number[] = [];
      for (let run = 0; run < RUNS; run++) {
        const t0 = performance.now();
        const got = await db.collection("t").aggregate([{ $group: { _id: id, n: { $sum: 1 }, total: { $sum: "$price" } } }]).toArray();
        times.push(performance.now() - t0);
        if (got.length !== groups) throw new Error(`$group gave ${got.length} groups`);
      }
      return times;
    };
    const fewGroups = await groupings({ $mod: ["$n", 100] }, 100);
    const manyGroups = await groupings({ n: "$n" }, DOCS);
    for (const [name, times] of [
      ["find({}) of 10,000", finds], ["insertMany of 10,000", inserts],
      ["$group of 10,000 into 100 groups", fewGroups], ["$group of 10,000 into 10,000 groups", manyGroups],
    ] as const) {
      const ms = median(times);
      console.log(`${name}: median ${ms.toFixed(1)} ms, ${Math.round(DOCS / (ms / 1000))} docs/s (${RUNS} runs)`);
    }
  } finally {
    await client.close();
    server.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
