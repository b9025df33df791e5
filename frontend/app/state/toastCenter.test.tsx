// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Toaster } from "../shared/toast/Toaster.tsx";
import { useActivityCenterStore } from "./activityCenterStore.ts";
import { Dialog, DialogContent, DialogTitle } from "../shared/ui/Dialog.tsx";
import { dismiss, setActivityMode, toast, toastStore } from "../shared/toast/toastCenter.ts";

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
    // the user acts in the dialog after reading the message, then it closes
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Tab" });
    view.rerender(<View open={false} />);
    expect(toastStore.getState().toasts).toEqual([]);
    expect(events().map((e) => e.title)).toEqual(["Just info"]);
  });

  // A dialog's own action raises its success message and closes it in one go: focus is still in
  // the dialog, so the message is routed there, and must not vanish with the dialog.
  it.each([
    { workspace: true, where: "the activity centre" },
    { workspace: false, where: "the page's viewport" },
  ])("a message raised as its dialog closes goes on to $where", ({ workspace }) => {
    setActivityMode(workspace);
    function Share() {
      const [open, setOpen] = useState(true);
      return (
        <Dialog open={open}>
          <DialogContent aria-describedby={undefined}>
            <DialogTitle>Share</DialogTitle>
            <button
              type="button"
              onClick={() => {
                toast({ title: "Connection shared" });
                setOpen(false);
              }}
            >
              Share Connection
            </button>
          </DialogContent>
        </Dialog>
      );
    }
    render(
      <>
        <Share />
        <Toaster />
      </>,
    );
    const button = screen.getByRole("button", { name: "Share Connection" });
    button.focus();
    fireEvent.pointerDown(button);
    fireEvent.click(button);
    expect(screen.queryByRole("dialog")).toBeNull();
    if (workspace) {
      expect(events().map((e) => e.title)).toEqual(["Connection shared"]);
      expect(toastStore.getState().toasts).toEqual([]);
    } else {
      expect(events()).toEqual([]);
      expect(toastStore.getState().toasts.map((t) => [t.title, t.dialogId])).toEqual([["Connection shared", undefined]]);
      expect(screen.getByText("Connection shared")).toBeTruthy();
    }
  });

  it("a raiser's handle still reaches a message handed on from its dialog", () => {
    setActivityMode(true);
    function View({ open }: { open: boolean }) {
      return (
        <Dialog open={open}>
          <DialogContent aria-describedby={undefined}>
            <DialogTitle>Export</DialogTitle>
            <button type="button">Go</button>
          </DialogContent>
        </Dialog>
      );
    }
    const view = render(<View open />);
    screen.getByRole("button", { name: "Go" }).focus();
    let handle: ReturnType<typeof toast> | undefined;
    act(() => {
      handle = toast({ title: "Exporting" });
    });
    expect(screen.getByRole("status").textContent).toContain("Exporting");
    view.rerender(<View open={false} />);
    expect(events().map((e) => e.title)).toEqual(["Exporting"]);
    act(() => handle?.update({ title: "Exported" }));
    expect(events().map((e) => e.title)).toEqual(["Exported"]);
    act(() => handle?.dismiss());
    expect(events()).toEqual([]);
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
