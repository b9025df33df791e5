// @vitest-environment happy-dom
// The schema analyzer against the real local backend and MongoDB stand-ins (the sample's shop and events).
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import type { WorkTab } from "../../../state/tabsStore.ts";
import { sampleConnectionSuite } from "../../../../testKit/sampleConnection.ts";
import SimpleSchemaAnalyzerView from "./SimpleSchemaAnalyzerView.tsx";

const world = sampleConnectionSuite("schema-view-user");

beforeEach(async () => {
  await world.standin.clearDelays();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const tabFor = (database: string): WorkTab =>
  ({ id: "schema-tab", type: "schema-analyzer", title: "Schema", connectionId: world.connectionId, database, collection: "" }) as WorkTab;

describe("SimpleSchemaAnalyzerView", () => {
  it("discards the reply of a run for the database the tab no longer shows", async () => {
    const slowPath = `/api/v1/connections/${world.connectionId}/schema_generator/shop`;
    await world.standin.hold({ method: "GET", path: slowPath });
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
    await world.standin.untilHeld();
    view.rerender(<SimpleSchemaAnalyzerView tab={tabFor("events")} {...props} />);
    await waitFor(() => expect(screen.getByText("Start Analysis")).toBeTruthy());
    screen.getByText("Start Analysis").click();
    const events = await waitFor(() => screen.getByTestId("schema-summary").textContent);
    expect(events).toMatch(/^1 collections · \d+ top-level fields · 0 inferred relationships$/);
    // the shop run ends after this and must not replace what the tab shows
    await world.standin.release();
    await act(() => Promise.allSettled(runs));
    expect(screen.getByTestId("schema-summary").textContent).toBe(events);
    expect(screen.queryByText("customers")).toBeNull();
  });
});
