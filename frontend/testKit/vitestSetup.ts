import { vi } from "vitest";
import { REAL_WAIT_LIMIT_MS } from "./realClock.ts";

// Component tests wait for answers of real stand-in processes; one second (the
// libraries' default) is too short on a machine that is also building, so only
// a fault reaches this limit.
const waitFor = vi.waitFor.bind(vi);
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === "number" ? options : { timeout: REAL_WAIT_LIMIT_MS, ...options })) as typeof vi.waitFor;

// Only files with a document use the testing library, and loading it (with React's DOM
// renderer) is most of what this set-up costs each file, so the others skip it.
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/react");
  configure({ asyncUtilTimeout: REAL_WAIT_LIMIT_MS });
}
