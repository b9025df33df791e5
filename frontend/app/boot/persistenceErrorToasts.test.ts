// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { setActivityMode, toastStore } from "../shared/toast/toastCenter.ts";
import { PERSISTENCE_TEXTS, persistenceErrorToaster } from "./persistenceErrorToasts.ts";

describe("persistence error toasts", () => {
  beforeEach(() => {
    setActivityMode(true);
    setActivityMode(false);
  });

  it("shows one toast for two failures within five minutes, another after them", () => {
    let now = 1_000_000;
    const report = persistenceErrorToaster(() => now);
    report({ operation: "write" });
    now += 299_999;
    report({ operation: "read" });
    expect(toastStore.getState().toasts.map((t) => t.title)).toEqual([PERSISTENCE_TEXTS.saveTitle]);
    now += 1;
    report({ operation: "open" });
    const [latest] = toastStore.getState().toasts;
    expect(latest).toMatchObject({
      title: PERSISTENCE_TEXTS.loadTitle,
      description: PERSISTENCE_TEXTS.loadText,
      variant: "destructive",
      severity: "error",
      source: "persistence",
    });
  });
});
