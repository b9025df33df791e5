import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useActivityCenterStore } from "../../../state/activityCenterStore.ts";
import { setActivityMode } from "../../../shared/toast/toastCenter.ts";
import { handleActivityMessage, readActivityEvent } from "./reportActivity.ts";

const ok = { id: "report-1", title: "Saved", severity: "success" };

describe("readActivityEvent limits", () => {
  it.each([
    ["a valid notice", ok, true],
    ["a 240-character title", { ...ok, title: "t".repeat(240) }, true],
    ["a 241-character title", { ...ok, title: "t".repeat(241) }, false],
    ["a blank title", { ...ok, title: "   " }, false],
    ["a 160-character id", { ...ok, id: "i".repeat(160) }, true],
    ["a 161-character id", { ...ok, id: "i".repeat(161) }, false],
    ["an empty id", { ...ok, id: "" }, false],
    ["a 4000-character description", { ...ok, description: "d".repeat(4000) }, true],
    ["a 4001-character description", { ...ok, description: "d".repeat(4001) }, false],
    ["a description that is no text", { ...ok, description: 5 }, false],
    ["severity fatal", { ...ok, severity: "fatal" }, false],
    ["a dismiss without a title", { id: "report-1", dismiss: true }, true],
  ])("%s", (_name, message, accepted) => {
    expect(readActivityEvent(message) !== null).toBe(accepted);
  });
});

describe("handleActivityMessage", () => {
  beforeEach(() => useActivityCenterStore.getState().reset());
  afterEach(() => setActivityMode(false));

  it("refuses while the activity centre is inactive", () => {
    setActivityMode(false);
    expect(handleActivityMessage("tab1", "Reports", ok)).toBe(false);
    expect(useActivityCenterStore.getState().events).toHaveLength(0);
  });

  it("raises under the tab's id and a dismiss removes it", () => {
    setActivityMode(true);
    expect(handleActivityMessage("tab1", "Reports", ok)).toBe(true);
    const [event] = useActivityCenterStore.getState().events;
    expect(event).toMatchObject({ id: "report:tab1:report-1", title: "Saved", severity: "success", source: "Reports" });
    expect(handleActivityMessage("tab1", "Reports", { id: "report-1", dismiss: true })).toBe(true);
    expect(useActivityCenterStore.getState().events).toHaveLength(0);
  });
});
