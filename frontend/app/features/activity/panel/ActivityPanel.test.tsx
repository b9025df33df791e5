// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { addActivityEvent, useActivityCenterStore } from "../../../state/activityCenterStore.ts";
import { useTaskProgressStore, type NewTask } from "../../../state/taskProgressStore.ts";
import { ActivityPanel, PANEL_TEXTS } from "./ActivityPanel.tsx";

const addTask = (task: NewTask & { timestamp?: number }) => {
  useTaskProgressStore.getState().addTask(task);
  if (task.timestamp !== undefined) {
    const stored = useTaskProgressStore.getState().tasks[task.id]!;
    useTaskProgressStore.setState((s) => ({ tasks: { ...s.tasks, [task.id]: { ...stored, timestamp: task.timestamp! } } }));
  }
};

describe("ActivityPanel", () => {
  beforeEach(() => {
    useActivityCenterStore.getState().reset();
    useTaskProgressStore.getState().resetTasks();
  });
  afterEach(cleanup);

  it("says all is caught up when there is nothing", () => {
    render(<ActivityPanel standalone />);
    expect(screen.getByText("You’re all caught up")).toBeTruthy();
    expect(screen.getByText("Your actions and background work appear here.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: PANEL_TEXTS.clear })).toBeNull();
  });

  it("lists task and event cards together, newest first, with the active and attention counts", () => {
    addTask({ id: "old", type: "export", title: "Old export", status: "running", timestamp: 1000 });
    addActivityEvent({ title: "Saved", severity: "error" }, 2000);
    addTask({ id: "new", type: "import", title: "New import", status: "failed", timestamp: 3000 });
    addTask({ id: "waiting", type: "export", title: "Waiting export", status: "queued", timestamp: 500 });
    render(<ActivityPanel />);
    const list = screen.getByTestId("activity-list");
    expect(within(list).getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual([
      "New import",
      "Saved",
      "Old export",
      "Waiting export",
    ]);
    const header = screen.getByRole("button", { name: /^Activity/ });
    expect(header.textContent).toBe("Activity2 active2 needing attention");
    expect(useActivityCenterStore.getState().unread).toBe(0);
  });

  it("Clear empties the history, keeps active and unconfirmed tasks and refocuses the header", () => {
    addTask({ id: "run", type: "export", title: "Running", status: "running" });
    addTask({ id: "lost", type: "export", title: "Lost", status: "unknown" });
    addTask({ id: "done", type: "export", title: "Done", status: "completed" });
    addActivityEvent({ title: "Saved", severity: "success" });
    render(<ActivityPanel standalone />);
    const clear = screen.getByRole("button", { name: PANEL_TEXTS.clear });
    expect(clear.getAttribute("title")).toBe("Clear history. Active and unconfirmed tasks are kept.");
    act(() => clear.click());
    expect(Object.keys(useTaskProgressStore.getState().tasks).sort()).toEqual(["lost", "run"]);
    expect(useActivityCenterStore.getState().events).toEqual([]);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: /^Activity/ }));
  });

  it("collapses and expands from its header unless standalone", () => {
    addActivityEvent({ title: "Saved", severity: "info" });
    render(<ActivityPanel />);
    fireEvent.click(screen.getByRole("button", { name: /^Activity/ }));
    expect(screen.queryByTestId("activity-list")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /^Activity/ }));
    expect(screen.getByTestId("activity-list")).toBeTruthy();
  });

  it("an event's dismiss button removes it", () => {
    addActivityEvent({ title: "Saved", severity: "info" });
    addActivityEvent({ title: "Saved", severity: "info" });
    render(<ActivityPanel standalone />);
    expect(screen.getByText("×2", { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss Saved" }));
    expect(useActivityCenterStore.getState().events).toEqual([]);
  });
});
