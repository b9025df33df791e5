// @vitest-environment happy-dom
// @vitest-environment-options {"url": "http://localhost:3000/dashboard"}
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toastStore } from "../../../shared/toast/toastCenter.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";
import { installBackendPage, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { confirmationText, type Confirmation } from "./confirmations.ts";
import { COPY_COLLECTIONS_TEXTS, CopyCollectionsDialog } from "./CopyCollectionsDialog.tsx";
import { DATABASE_DIALOG_TEXTS, DatabaseNameDialog } from "./DatabaseNameDialog.tsx";

const PAGE_ORIGIN = "http://localhost:3000";
const toastTexts = () => toastStore.getState().toasts.map((t) => `${String(t.title)}: ${String(t.description)}`).reverse();

describe("confirmation texts", () => {
  it.each<[Confirmation, string]>([
    [
      { kind: "drop-database", connectionId: "c", connectionName: "Local", database: "shop" },
      'Are you sure you want to drop the database "shop" from connection "Local"? This action cannot be undone and will permanently delete all collections and data.',
    ],
    [
      { kind: "drop-database", connectionId: "c", database: "shop" },
      'Are you sure you want to drop the database "shop"? This action cannot be undone and will permanently delete all collections and data.',
    ],
    [
      { kind: "drop-collection", connectionId: "c", connectionName: "Local", database: "shop", collection: "users" },
      'Drop collection "users" from database "shop" on connection "Local"? This permanently deletes the collection and all its data. This action cannot be undone.',
    ],
    [
      { kind: "drop-collections", connectionId: "c", database: "shop", collections: ["a", "b"] },
      'Drop 2 collections from database "shop": "a", "b"? This permanently deletes those collections and their data. This action cannot be undone.',
    ],
    [
      { kind: "drop-collections", connectionId: "c", connectionName: "Local", database: "shop", collections: [] },
      'Drop 0 collections from database "shop" on connection "Local": none selected? This permanently deletes those collections and their data. This action cannot be undone.',
    ],
    [
      { kind: "clear-collection", connectionId: "c", database: "shop", collection: "users" },
      'Are you sure you want to clear all documents from the collection "users"? This will delete all documents but preserve the collection structure, indexes, and schema validation rules. This action cannot be undone.',
    ],
  ])("%j", (confirmation, description) => {
    expect(confirmationText(confirmation).description).toBe(description);
  });
});

describe("copy dialogs against the local backend", () => {
  let standin: Standin;
  beforeAll(async () => {
    standin = await startStandin({ allowOrigins: [PAGE_ORIGIN] });
  });
  afterAll(async () => {
    await standin.stop();
  });
  beforeEach(async () => {
    installBackendPage(standin, "u-dialogs");
    mongoServiceClient.clearPort();
    toastStore.setState({ toasts: [] });
    useTaskProgressStore.getState().resetTasks();
    await standin.clearScripts();
  });
  afterEach(cleanup);

  const copyProps = {
    source: { connectionId: "src", connectionName: "Source", database: "shop" },
    destination: { connectionId: "dst", connectionName: "Target", database: "archive" },
    collections: ["users", "orders", "items"],
  };

  it("enables Copy Collections only once each conflict's name was edited, and sends the new names", async () => {
    await standin.script({
      path: "/api/v1/collections/bulk-copy/validate",
      status: 200,
      body: { can_proceed: false, conflicting_collections: ["users", "orders"], total_collections: 3, message: "2 conflicts" },
    });
    await standin.script({
      path: "/api/v1/collections/bulk-copy/execute",
      status: 200,
      body: { status: "queued", task_id: "copy-1", total_collections: 3, queue_position: 2 },
    });
    const onOpenChange = vi.fn();
    render(<CopyCollectionsDialog open onOpenChange={onOpenChange} {...copyProps} />);
    expect(screen.getByRole("status", { name: COPY_COLLECTIONS_TEXTS.validating })).toBeTruthy();
    expect(await screen.findByText("Found 2 name conflicts that need to be resolved")).toBeTruthy();
    const submit = screen.getByRole("button", { name: COPY_COLLECTIONS_TEXTS.submit }) as HTMLButtonElement;
    const first = screen.getByRole("textbox", { name: 'New name for "users" (1 of 2)' }) as HTMLInputElement;
    expect([first.value, submit.disabled]).toEqual(["users", true]);
    fireEvent.change(first, { target: { value: "users_copy" } });
    expect(submit.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: COPY_COLLECTIONS_TEXTS.next }));
    expect((screen.getByRole("button", { name: COPY_COLLECTIONS_TEXTS.next }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole("textbox", { name: 'New name for "orders" (2 of 2)' }), { target: { value: "orders_copy" } });
    expect(submit.disabled).toBe(false);
    fireEvent.click(submit);
    await vi.waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(useTaskProgressStore.getState().tasks["copy-1"]).toMatchObject({
      type: "collection-copy",
      title: "Copying 3 collections to archive",
      total: 3,
      queue_position: 2,
    });
  });

  it.each([
    [{ status: "conflict", conflicting_collections: ["users", "items"] }, "Error: Destination collections already exist: users, items. Choose different names."],
    [{ status: "conflict", conflicting_collections: [], message: "Names clash" }, "Error: Names clash"],
    [{ status: "queued" }, "Error: No task ID received from copy operation"],
  ])("an execute reply %j keeps the dialog open with %s", async (reply, text) => {
    await standin.script({
      path: "/api/v1/collections/bulk-copy/validate",
      status: 200,
      body: { can_proceed: true, conflicting_collections: [], total_collections: 3, message: "" },
    });
    await standin.script({ path: "/api/v1/collections/bulk-copy/execute", status: 200, body: reply });
    const onOpenChange = vi.fn();
    render(<CopyCollectionsDialog open onOpenChange={onOpenChange} {...copyProps} />);
    expect(await screen.findByText("3 collections will be copied")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: COPY_COLLECTIONS_TEXTS.submit }));
    await vi.waitFor(() => expect(toastTexts()).toEqual([text]));
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it("Copy Database keeps its button off for the source's own name and starts the copy under a new one", async () => {
    await standin.script({
      path: "/api/v1/databases/copy",
      status: 200,
      body: { task_id: "db-copy-1", queue_position: null, total_collections: 4 },
    });
    const onOpenChange = vi.fn();
    render(
      <DatabaseNameDialog
        open
        onOpenChange={onOpenChange}
        connectionId="dst"
        connectionName="Target"
        initialName="orders"
        source={{ connectionId: "src", database: "orders" }}
      />,
    );
    expect(screen.getByText(DATABASE_DIALOG_TEXTS.copyWarning)).toBeTruthy();
    expect(screen.getByText("Copying database to connection: Target")).toBeTruthy();
    const button = screen.getByRole("button", { name: "Copy Database" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.change(screen.getByRole("textbox", { name: DATABASE_DIALOG_TEXTS.name }), { target: { value: "orders_2024" } });
    fireEvent.click(button);
    await vi.waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(toastTexts()).toEqual(["Database Copy Started: Copy operation started"]);
    expect(useTaskProgressStore.getState().tasks["db-copy-1"]).toMatchObject({
      type: "database-copy",
      title: "Copying database orders to orders_2024",
      total: 4,
      phase: "initializing",
    });
  });

  it("Create Database refuses a name with a hyphen before any request", async () => {
    await standin.clearRequests();
    render(<DatabaseNameDialog open onOpenChange={() => {}} connectionId="dst" connectionName="Target" />);
    fireEvent.change(screen.getByRole("textbox", { name: DATABASE_DIALOG_TEXTS.name }), { target: { value: "my-db" } });
    fireEvent.click(screen.getByRole("button", { name: "Create Database" }));
    await vi.waitFor(() =>
      expect(toastTexts()).toEqual(["Error: Invalid database name. Use only letters, numbers, and underscores. Must start with a letter or number."]),
    );
    expect((await standin.requests()).filter((r) => r.url.includes("/databases/"))).toEqual([]);
  });
});
