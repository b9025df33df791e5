"""Figures of the page's data plumbing in the real window, against the local
backend stand-in: 200 makeRequest round trips one after another (the first
pays for its CORS preflight), and one write of a task store holding 100 tasks.
Not a test; run it in a session world from the build tree:

    TARNWICK_EXE=build/test/tarnwick TARNWICK_BUILD_DIR=build/test \\
      desktop/native/tests/e2e/run_in_session.sh python3 desktop/native/tests/e2e/bench_backend_client.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from plumbing_world import open_window, page  # noqa: E402

ROUND_TRIPS = """
localStorage.setItem('user', JSON.stringify({id: 'bench-user'}));
const client = t.mongoServiceClient;
const times = [];
for (let i = 0; i < 200; i += 1) {
  const start = performance.now();
  await client.makeRequest("/connections/");
  times.push(performance.now() - start);
}
return times;
"""

TASK_STORE_WRITE = """
const p = t.persistence;
const store = t.stores.useTaskProgressStore;
await p.startPersistence();
p.setPersistenceIdentity({userId: 'bench-user', orgId: null});
await p.whenHydrated(store);
const tasks = {};
for (let i = 0; i < 100; i += 1) {
  const id = `task-${i}`;
  tasks[id] = {id, type: 'export', title: `Export ${i}`, status: i % 3 ? 'completed' : 'running', processed: i * 10,
               total: 1000, percentage: i, error: null, timestamp: Date.now() - i, syncState: 'live',
               message: 'Writing documents to people.json', warnings: [], metrics: {written: i * 10}};
}
store.setState({tasks});
const start = performance.now();
await p.flushPersistence();
return {ms: performance.now() - start, bytes: JSON.stringify({tasks}).length};
"""


class Bench:
    pass


def main():
    open_window(Bench)
    try:
        wait_until(lambda: page(Bench.app, "return t.stores.useBackendStatusStore.getState().status === 'connected';"),
                   60.0)
        times = page(Bench.app, ROUND_TRIPS)
        if not isinstance(times, list):
            print(f"round trips failed: {times}")
            return 1
        first, rest = times[0], sorted(times)
        median = (rest[99] + rest[100]) / 2
        print(f"makeRequest round trips (200, GET /api/v1/connections/): first {first:.2f} ms (with preflight), "
              f"median {median:.2f} ms, p95 {rest[189]:.2f} ms, max {rest[-1]:.2f} ms")
        write = page(Bench.app, TASK_STORE_WRITE)
        if "ms" not in write:
            print(f"task store write failed: {write}")
            return 1
        print(f"task-progress-store write of 100 tasks ({write['bytes']} bytes of JSON): {write['ms']:.2f} ms")
        return 0
    finally:
        Bench.app.close()
        Bench.install.close()


if __name__ == "__main__":
    sys.exit(main())
