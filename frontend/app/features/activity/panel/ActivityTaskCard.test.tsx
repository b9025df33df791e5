// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { BackgroundTask } from "../../../state/taskProgressStore.ts";
import { backgroundTask } from "../../../../testKit/tasks.ts";
import { installFakeBridge, type FakeBridge } from "../../../../testKit/fakeBridge.ts";
import { ActivityTaskCard, taskProgressLine, taskStatusLine, TASK_TEXTS } from "./ActivityTaskCard.tsx";

const task = backgroundTask;

describe("task status line", () => {
  it.each<[string, Partial<BackgroundTask>, string]>([
    ["aborting wins over running", { aborting: true, message: "Writing" }, "Stop requested. Waiting for confirmation."],
    ["failed", { status: "failed", error: "boom" }, "Needs attention"],
    ["completed", { status: "completed" }, "Completed"],
    ["completed with warnings", { status: "completed", warnings: ["2 skipped"] }, "Completed with a warning"],
    ["aborted", { status: "aborted" }, "Stopped"],
    ["checking before unknown", { status: "unknown", syncState: "checking" }, "Checking current status"],
    ["unknown", { status: "unknown", syncState: "unknown" }, "Status unavailable"],
    ["disconnected", { syncState: "disconnected", message: "Writing" }, "Connection lost. Waiting to reconnect."],
    ["queued with a position", { status: "queued", queue_position: 3 }, "Queued \u00b7 Position 3"],
    ["queued at position 0", { status: "queued", queue_position: 0 }, "Queued \u00b7 Position 0"],
    ["queued", { status: "queued" }, "Queued"],
    ["message before phase", { message: "Copying indexes", phase: "copy_data" }, "Copying indexes"],
    ["phase spelled out", { phase: "copy_index-builds" }, "Copy index builds"],
    ["nothing known", {}, "Working"],
  ])("%s", (_, change, expected) => {
    expect(taskStatusLine(task(change))).toBe(expected);
    render(<ActivityTaskCard task={task(change)} />);
    expect(screen.getByText(expected)).toBeTruthy();
    cleanup();
  });
});

describe("task progress line", () => {
  it.each<[string, Partial<BackgroundTask>, string | null]>([
    ["documents", { processed: 50, total: 200, percentage: 24.6 }, "50 / 200 documents \u00b7 25%"],
    ["collections for a database copy", { type: "database-copy", processed: 1, total: 3, percentage: 33.3 }, "1 / 3 collections \u00b7 33%"],
    ["collections for a collection copy", { type: "collection-copy", processed: 2, total: 4, percentage: 50 }, "2 / 4 collections \u00b7 50%"],
    ["collections for drops", { type: "drop-collections", processed: 1, total: 2, percentage: 50 }, "1 / 2 collections \u00b7 50%"],
    ["a generation counts processed documents", { type: "data-source-generation", processed: 7, total: 10, percentage: 70 }, "7 / 10 documents processed"],
    ["no total", { processed: 5, total: 0 }, null],
    ["indeterminate", { processed: 5, total: 10, indeterminate: true }, null],
    ["queued", { status: "queued", processed: 5, total: 10 }, null],
    ["finished", { status: "completed", processed: 10, total: 10, percentage: 100 }, null],
  ])("%s", (_, change, expected) => {
    expect(taskProgressLine(task(change))).toBe(expected);
  });

  it("shows a bar only for counted tasks, not for a generation", () => {
    render(<ActivityTaskCard task={task({ processed: 1, total: 4, percentage: 25 })} />);
    expect(screen.getByRole("progressbar")).toBeTruthy();
    cleanup();
    render(<ActivityTaskCard task={task({ type: "data-source-generation", processed: 1, total: 4 })} />);
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(screen.getByText("1 / 4 documents processed")).toBeTruthy();
  });
});

describe("task card lines and buttons", () => {
  afterEach(cleanup);

  it("shows the collection, the time left, the stop error and each warning", () => {
    render(
      <ActivityTaskCard
        task={task({ currentCollection: "orders", estimatedTimeRemaining: "2 minutes", stopError: "Backend gone", warnings: ["a", "b"] })}
      />,
    );
    for (const text of ["orders", "About 2 minutes remaining", "Backend gone", "a", "b"]) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Send stop again" })).toBeTruthy();
  });

  it.each<[string, Partial<BackgroundTask>, boolean]>([
    ["a stopped copy", { type: "collection-copy", status: "aborted" }, true],
    ["a stopped export", { type: "export", status: "aborted" }, false],
    ["a stopped upload", { type: "data-source-upload", status: "aborted" }, false],
  ])("%s says whether written changes are kept", (_, change, kept) => {
    render(<ActivityTaskCard task={task(change)} />);
    expect(screen.queryByText(TASK_TEXTS.changesKept) !== null).toBe(kept);
  });

  it.each<[string, Partial<BackgroundTask>, string[]]>([
    ["running", {}, ["Stop"]],
    ["queued", { status: "queued" }, ["Stop"]],
    ["aborting", { aborting: true }, ["Stopping…"]],
    ["running upload", { type: "data-source-upload" }, []],
    ["disconnected", { syncState: "disconnected" }, ["Check status"]],
    ["checking", { status: "unknown", syncState: "checking" }, ["Check status"]],
    ["unknown", { status: "unknown" }, ["Check status"]],
    ["unknown upload", { type: "data-source-upload", status: "unknown" }, []],
    ["completed", { status: "completed" }, []],
  ])("buttons while %s", (_, change, names) => {
    render(<ActivityTaskCard task={task(change)} />);
    expect(screen.queryAllByRole("button").map((b) => b.textContent)).toEqual(names);
  });

  it("disables stop while aborting and check status while checking", () => {
    render(<ActivityTaskCard task={task({ aborting: true })} />);
    expect((screen.getByRole("button", { name: "Stopping…" }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    render(<ActivityTaskCard task={task({ status: "unknown", syncState: "checking" })} />);
    expect((screen.getByRole("button", { name: "Check status" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("says an unknown outcome must be checked", () => {
    render(<ActivityTaskCard task={task({ status: "unknown" })} />);
    expect(screen.getByText("We could not confirm the outcome. Check the destination before starting again.")).toBeTruthy();
  });

  it("lists the details: error, file, size, numeric metrics and the id", () => {
    render(
      <ActivityTaskCard
        task={task({
          status: "failed",
          error: "Disk full",
          result: { file_path: "/home/u/users.json", size_mb: 1.5 },
          metrics: { inserted: 3, total_documents: 10, updated: "n/a", other: 4 },
        })}
      />,
    );
    const details = screen.getByText("Details").closest("details")!;
    expect([...details.querySelectorAll("p, dt, dd")].map((e) => e.textContent)).toEqual([
      "Disk full",
      "/home/u/users.json",
      "1.50 MB",
      "Inserted",
      "3",
      "Total documents",
      "10",
      "Task t-1",
    ]);
  });

  it("has no details without an error, a result or metrics", () => {
    render(<ActivityTaskCard task={task({ metrics: { inserted: "x" } })} />);
    expect(screen.queryByText("Details")).toBeNull();
  });
});

describe("show file", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge({
      "plugin:opener|reveal_item_in_dir": () => {
        throw "no file manager";
      },
    });
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
  });

  it("asks the file manager for the result file and says where to find it when that fails", async () => {
    render(<ActivityTaskCard task={task({ status: "completed", result: { file_path: "/tmp/users.json" } })} />);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Show file" }));
    });
    expect((await screen.findByRole("alert")).textContent).toBe("Could not show the file. Its location is in Details.");
    expect(bridge.calls.filter((c) => c.cmd === "plugin:opener|reveal_item_in_dir").map((c) => c.args)).toEqual([
      { path: "/tmp/users.json" },
    ]);
  });
});
