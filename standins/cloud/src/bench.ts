// Prints how long the stand-in takes per request on this machine (not a test): sign-in,
// session renewal and the profile, each timed over a run of sequential requests.
import { startCloudServer } from "./server.js";

const ROUNDS = 50;
const DESKTOP = { "content-type": "application/json", "X-Client-Type": "desktop" };

async function post(url: string, body: unknown, headers: Record<string, string> = DESKTOP): Promise<any> {
  const response = await fetch(url, { method: "POST", headers, body: JSON.stringify(body) });
  return response.json();
}

async function timed(name: string, run: () => Promise<void>): Promise<void> {
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    const started = performance.now();
    await run();
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(2);
  console.log(`${name.padEnd(28)} median ${at(0.5)} ms, p95 ${at(0.95)} ms (${ROUNDS} requests)`);
}

const server = await startCloudServer({ port: 0 });
const api = `${server.url}/api/v1`;
try {
  await post(`${api}/auth/register`, { email: "bench@example.com", fullName: "Bench", password: "a long secret" });
  let session = (await post(`${api}/auth/login`, { email: "bench@example.com", password: "a long secret" })).data;
  await timed("POST /auth/login (scrypt)", async () => {
    await post(`${api}/auth/login`, { email: "bench@example.com", password: "a long secret" });
  });
  await timed("POST /auth/refresh (rotate)", async () => {
    session = (await post(`${api}/auth/refresh`, {}, { ...DESKTOP, "X-Refresh-Token": session.refreshToken })).data;
  });
  await timed("GET /users/me", async () => {
    await fetch(`${api}/users/me`, { headers: { Authorization: `Bearer ${session.token}` } });
  });
} finally {
  await server.close();
}
