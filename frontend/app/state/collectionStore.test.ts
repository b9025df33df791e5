import { describe, expect, it } from "vitest";
import { NO_QUERY_FOR_TAB, useCollectionStore } from "./collectionStore.ts";

describe("useCollectionStore.getQueryCount", () => {
  it("fails without a query run in the tab, before asking the backend", async () => {
    await expect(useCollectionStore.getState().getQueryCount({ connectionId: "c1", tabId: "never-ran" })).rejects.toThrow(NO_QUERY_FOR_TAB);
  });
});
