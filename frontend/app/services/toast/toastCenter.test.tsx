// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useActivityCenterStore } from "../../stores/activityCenterStore.ts";
import { Dialog, DialogContent, DialogTitle } from "../../components/ui/Dialog.tsx";
import { dismiss, setActivityMode, toast, toastStore } from "./toastCenter.ts";

const events = () => useActivityCenterStore.getState().events;

describe("toastCenter", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    setActivityMode(true);
    setActivityMode(false);
    useActivityCenterStore.getState().reset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("lists toasts outside the workspace with notification- ids, three per group", () => {
    const a = toast({ title: "A" });
    toast({ title: "B" });
    toast({ title: "C" });
    toast({ title: "D" });
    expect(a.id).toMatch(/^notification-\d+$/);
    expect(toastStore.getState().toasts.map((t) => t.title)).toEqual(["D", "C", "B"]);
    toast({ title: "D" });
    expect(toastStore.getState().toasts.map((t) => t.title)).toEqual(["D", "C", "B"]);
    expect(events()).toEqual([]);
  });

  it("removes a dismissed toast 300 ms later", () => {
    const t = toast({ title: "Saved" });
    t.dismiss();
    expect(toastStore.getState().toasts[0]?.open).toBe(false);
    vi.advanceTimersByTime(299);
    expect(toastStore.getState().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toastStore.getState().toasts).toHaveLength(0);
  });

  it("turns workspace toasts into activity events, merging identical ones within 5 s", () => {
    setActivityMode(true);
    const first = toast({ title: <b>Export failed</b>, description: "Disk full", variant: "destructive" });
    vi.advanceTimersByTime(2000);
    toast({ title: "Export failed", description: "Disk full", variant: "destructive" });
    vi.advanceTimersByTime(2000);
    toast({ title: "Export failed", description: "Disk full", variant: "destructive" });
    expect(first.id).toMatch(/^activity-\d+-\d+$/);
    expect(events()).toHaveLength(1);
    expect(events()[0]).toMatchObject({ title: "Export failed", severity: "error", count: 3 });
    vi.advanceTimersByTime(5100);
    toast({ title: "Export failed", description: "Disk full", variant: "destructive" });
    expect(events()).toHaveLength(2);
    expect(toastStore.getState().toasts).toEqual([]);
    expect(useActivityCenterStore.getState()).toMatchObject({ expanded: true, unread: 2, announcement: "Export failed. Disk full" });
  });

  it("ignores handles from before a reset", () => {
    const stale = toast({ title: "Old" });
    setActivityMode(true);
    const fresh = toast({ title: "New" });
    stale.dismiss();
    stale.update({ title: "changed" });
    expect(events().map((e) => e.title)).toEqual(["New"]);
    fresh.update({ title: "Newer", severity: "warning" });
    expect(events()[0]).toMatchObject({ title: "Newer", severity: "warning" });
    fresh.dismiss();
    expect(events()).toEqual([]);
  });

  it("dismissing everything removes the events made from toasts only", () => {
    setActivityMode(true);
    toast({ title: "from a toast" });
    useActivityCenterStore.setState((s) => ({
      events: [...s.events, { id: "own", title: "own", severity: "info", timestamp: 0, count: 1 }],
    }));
    dismiss();
    expect(events().map((e) => e.id)).toEqual(["own"]);
  });

  it("routes a destructive toast to the open dialog even without focus, and drops its messages on close", () => {
    setActivityMode(true);
    function View({ open }: { open: boolean }) {
      return (
        <Dialog open={open} modal={false}>
          <DialogContent onOpenAutoFocus={(e) => e.preventDefault()}>
            <DialogTitle>Import</DialogTitle>
          </DialogContent>
        </Dialog>
      );
    }
    const view = render(<View open />);
    act(() => {
      (document.activeElement as HTMLElement | null)?.blur();
      toast({ title: "Bad file", variant: "destructive" });
      toast({ title: "Just info" });
    });
    expect(screen.getByRole("alert").textContent).toContain("Bad file");
    expect(events().map((e) => e.title)).toEqual(["Just info"]);
    view.rerender(<View open={false} />);
    expect(toastStore.getState().toasts).toEqual([]);
  });
});

describe("activity centre tasks", () => {
  beforeEach(() => useActivityCenterStore.getState().reset());

  it("counts new live tasks and changed signals, announcing the last", () => {
    const store = useActivityCenterStore.getState();
    store.observeTasks(
      {
        old: { id: "old", title: "Old export", status: "completed", runtimeSessionId: "earlier" },
        mine: { id: "mine", title: "Import", status: "completed", runtimeSessionId: "now" },
        run: { id: "run", title: "Copy", status: "running" },
      },
      "now",
    );
    expect(useActivityCenterStore.getState()).toMatchObject({ unread: 2, revealId: "run", announcement: "Copy. Started.", expanded: true });
    useActivityCenterStore.setState({ expanded: false });
    store.observeTasks({ run: { id: "run", title: "Copy", status: "failed" } }, "now");
    expect(useActivityCenterStore.getState()).toMatchObject({ unread: 3, expanded: true, announcement: "Copy. Needs attention.", revealId: "run" });
    store.observeTasks({ run: { id: "run", title: "Copy", status: "failed" } }, "now");
    expect(useActivityCenterStore.getState().unread).toBe(3);
  });
});
