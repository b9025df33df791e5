import { describe, expect, it } from "vitest";
import { runSignOutSteps } from "../../state/auth/signOutSteps.ts";
import { useCommandHistoryStore } from "../shell/stores/commandHistoryStore.ts";
import { useConnectionStore } from "../../state/connectionStore.ts";
import { RESULT_FIELDS, setSqlExecutor } from "../../state/queryResults.ts";
import { useQueryResultsStore } from "../../state/queryResultsStore.ts";
import { useQuerySyncStore } from "../../queryKit/stores/querySyncStore.ts";
import { useRawQueryStore } from "../../state/rawQueryStore.ts";
import { useTabsStore } from "../../state/tabsStore.ts";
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

describe("closing a tab", () => {
  const open = (title: string) =>
    useTabsStore.getState().addTab({ type: "sql-to-mongo", title, connectionId: "c1", database: "shop", collection: "" });
  const heldBy = (tabId: string) => {
    const results = useQueryResultsStore.getState() as unknown as Record<string, Record<string, unknown>>;
    return [
      ...RESULT_FIELDS.filter((field) => tabId in results[field]!),
      ...(tabId in useRawQueryStore.getState().queries ? ["raw query"] : []),
      ...(tabId in useQuerySyncStore.getState().tabStates ? ["query sync"] : []),
      ...(tabId in useCommandHistoryStore.getState().commandHistory ? ["command history"] : []),
    ];
  };

  it("frees its results and everything kept under its id, and leaves the other tabs' alone", async () => {
    const rows = Array.from({ length: 10000 }, (_, n) => ({ _id: n, n }));
    setSqlExecutor(async () => ({ success: true, result: rows, execution_time: 0.2 }));
    const [closed, kept] = [open("closed"), open("kept")];
    for (const tabId of [closed, kept]) {
      await useQueryResultsStore.getState().executeSql({ tabId, connectionId: "c1", database: "shop", sql: "SELECT * FROM orders" });
      useQueryResultsStore.getState().clearShellOutput(tabId, "c1", "shop");
      useRawQueryStore.getState().setParsedQuery(tabId, { type: "sql", dbName: "shop", collectionName: "orders", parsedQuery: {} });
      useQuerySyncStore.getState().initializeTabState(tabId);
      useCommandHistoryStore.getState().addCommand(tabId, "SELECT 1");
    }
    expect(heldBy(closed)).toEqual(["documents", "executionTime", "documentMetadata", "shellError", "raw query", "query sync", "command history"]);

    useTabsStore.getState().removeTab(closed);
    expect(heldBy(closed)).toEqual([]);
    expect(heldBy(kept)).toHaveLength(7);
    expect(Object.values(useQueryResultsStore.getState().documents[kept]!)[0]).toHaveLength(10000);
  });

  it("drops the answer of a run that was still going when it closed", async () => {
    let answer: (reply: unknown) => void = () => undefined;
    let aborted = false;
    setSqlExecutor(
      (_request, _connectionId, signal) =>
        new Promise((resolve) => {
          answer = resolve;
          signal.addEventListener("abort", () => (aborted = true));
        }),
    );
    const tabId = open("slow");
    const running = useQueryResultsStore.getState().executeSql({ tabId, connectionId: "c1", database: "shop", sql: "SELECT * FROM orders" });
    useTabsStore.getState().removeTab(tabId);
    expect(aborted).toBe(true);
    answer({ success: true, result: [{ _id: 1 }], execution_time: 0.1 });
    await running;
    expect(heldBy(tabId)).toEqual([]);
  });
});
