import { describe, expect, it } from "vitest";
import { runSignOutSteps } from "../services/auth/signOutSteps.ts";
import { useConnectionStore } from "./connectionStore.ts";
import { useTabsStore } from "./tabsStore.ts";
import "./workspaceWiring.ts";

describe("sign-out", () => {
  it("leaves no work tab and no connection of the signed-out user", async () => {
    useTabsStore.getState().addTab({ type: "collection", title: "users", connectionId: "c1", database: "shop", collection: "users" });
    useConnectionStore.setState({
      availableConnections: [{ id: "c1", name: "local" }] as never,
      selectedConnections: [{ id: "c1" }] as never,
    });
    await runSignOutSteps();
    expect(useTabsStore.getState().tabs).toEqual([]);
    expect(useConnectionStore.getState().availableConnections).toEqual([]);
    expect(useConnectionStore.getState().selectedConnections).toEqual([]);
  });
});
