// @vitest-environment happy-dom
// The schema analyzer against the real local backend and MongoDB stand-ins (the sample's shop and events).
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../services/mongoService/index.ts";
import { useConnectionStore } from "../../stores/connectionStore.ts";
import type { WorkTab } from "../../stores/tabsStore.ts";
import { installBackendPage, openStandinConnection, startStandin, type Standin } from "../../testing/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../testing/mongoStandin.ts";
import SimpleSchemaAnalyzerView from "./SimpleSchemaAnalyzerView.tsx";

let standin: Standin;
let mongo: RunningMongo;
let page: ReturnType<typeof installBackendPage>;
let connectionId = "";

beforeAll(async () => {
  [standin, mongo] = await Promise.all([startStandin({ allowOrigins: [window.location.origin] }), startMongoStandin({ sample: true })]);
});
afterAll(async () => {
  await Promise.all([standin?.stop(), mongo?.stop()]);
});

beforeEach(async () => {
  page = installBackendPage(standin, "schema-view-user");
  resetCloudSession();
  mongoServiceClient.clearPort();
  connectionId = await openStandinConnection(mongo.port);
  useConnectionStore.setState({ selectedConnections: [{ id: connectionId, name: "Sample", is_connected: true, databases: [] }] });
  await standin.clearDelays();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  page.bridge.uninstall();
});

const tabFor = (database: string): WorkTab =>
  ({ id: "schema-tab", type: "schema-analyzer", title: "Schema", connectionId, database, collection: "" }) as WorkTab;

describe("SimpleSchemaAnalyzerView", () => {
  it("discards the reply of a run for the database the tab no longer shows", async () => {
    const slowPath = `/api/v1/connections/${connectionId}/schema_generator/shop`;
    await standin.hold({ method: "GET", path: slowPath });
    const runs: Promise<unknown>[] = [];
    const generate = mongoServiceClient.generateDatabaseSchema.bind(mongoServiceClient);
    vi.spyOn(mongoServiceClient, "generateDatabaseSchema").mockImplementation((...args) => {
      const run = generate(...args);
      runs.push(run);
      return run;
    });
    const props = { visible: true, onShellQueryChange: () => undefined };
    const view = render(<SimpleSchemaAnalyzerView tab={tabFor("shop")} {...props} />);
    await waitFor(() => expect(screen.getByLabelText("Schema analysis in progress")).toBeTruthy());
    await standin.untilHeld();
    view.rerender(<SimpleSchemaAnalyzerView tab={tabFor("events")} {...props} />);
    await waitFor(() => expect(screen.getByText("Start Analysis")).toBeTruthy());
    screen.getByText("Start Analysis").click();
    const events = await waitFor(() => screen.getByTestId("schema-summary").textContent);
    expect(events).toMatch(/^1 collections · \d+ top-level fields · 0 inferred relationships$/);
    // the shop run ends after this and must not replace what the tab shows
    await standin.release();
    await act(() => Promise.allSettled(runs));
    expect(screen.getByTestId("schema-summary").textContent).toBe(events);
    expect(screen.queryByText("customers")).toBeNull();
  });
});
