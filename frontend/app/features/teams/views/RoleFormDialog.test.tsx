// @vitest-environment happy-dom
// The role form's rules: the collection mode with more than one database, write bringing read,
// write offered only over a write-capable database role, and what is sent.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { normaliseConnectionDetails } from "../api/connectionDetails.ts";
import { RoleFormDialog } from "./RoleFormDialog.tsx";
import { ROLE_TEXTS } from "./teamTexts.ts";

const details = normaliseConnectionDetails(
  {
    name: "Shop",
    databases: [
      { name: "shop", user_role: { value: "dbOwner", label: "Database Owner", description: "" } },
      { name: "events" },
    ],
  },
  "cloud_x",
);

function open(role: Parameters<typeof RoleFormDialog>[0]["initial"]["role"] = null, databases: string[] = []) {
  const onSubmit = vi.fn(async () => undefined);
  render(
    <RoleFormDialog
      mode={role ? "edit" : "create"}
      open
      onClose={() => undefined}
      details={details}
      initial={{ databases, role }}
      loadCollections={async () => ["orders", "items"]}
      loadingCollections={false}
      onSubmit={onSubmit}
    />,
  );
  return onSubmit;
}

const box = (name: RegExp) => screen.getByRole("checkbox", { name }) as HTMLInputElement;
const radio = (name: RegExp) => screen.getByRole("radio", { name }) as HTMLInputElement;

afterEach(cleanup);

describe("RoleFormDialog", () => {
  it("normalises a database without a role to read-only", () => {
    expect(details.databases[1]!.user_role).toEqual({ value: "read", label: "Read-Only", description: "Can only view data" });
    expect(normaliseConnectionDetails(null, "cloud_y")).toEqual({ connection_id: "cloud_y", name: "Connection", roles: {}, databases: [], collections: null });
  });

  it("disables specific collections with two databases and keeps the mode at all", () => {
    open();
    fireEvent.click(box(/^shop/));
    expect(radio(/Select Specific Collections/).disabled).toBe(false);
    fireEvent.click(radio(/Select Specific Collections/));
    fireEvent.click(box(/^events/));
    expect(radio(/Select Specific Collections/).disabled).toBe(true);
    expect(radio(/All Collections/).checked).toBe(true);
    expect(screen.getByText(/Only available when a single database is selected/)).toBeTruthy();
  });

  it("offers write only over a write-capable database, and write checks and locks read", () => {
    open();
    fireEvent.click(box(/^events/));
    expect(box(/Write Access/).disabled).toBe(true);
    fireEvent.click(box(/^shop/));
    fireEvent.click(box(/Write Access/));
    expect(box(/Read Access/).checked).toBe(true);
    expect(box(/Read Access/).disabled).toBe(true);
  });

  it("starts an edit from a role with write access: read granted and locked", () => {
    open({ id: "r1", name: "Writers", description: "Writes the shop", database_names: ["shop"], collection_names: [], read_write_access: ["read", "write"] });
    expect(box(/Read Access/).checked).toBe(true);
    expect(box(/Read Access/).disabled).toBe(true);
    expect((screen.getByPlaceholderText(ROLE_TEXTS.roleNamePlaceholder) as HTMLInputElement).value).toBe("Writers");
  });

  it.each([
    ["R", "Reads the shop", ROLE_TEXTS.nameShort],
    ["Readers", "abc", ROLE_TEXTS.descriptionShort],
  ])("refuses %j / %j with its message and sends nothing", (name, description, message) => {
    const onSubmit = open(null, ["shop"]);
    fireEvent.change(screen.getByPlaceholderText(ROLE_TEXTS.roleNamePlaceholder), { target: { value: name } });
    fireEvent.change(screen.getByPlaceholderText(ROLE_TEXTS.descriptionPlaceholder), { target: { value: description } });
    fireEvent.click(screen.getByRole("button", { name: ROLE_TEXTS.create }));
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("sends the chosen databases, collections and access", async () => {
    const onSubmit = open(null, ["shop"]);
    fireEvent.change(screen.getByPlaceholderText(ROLE_TEXTS.roleNamePlaceholder), { target: { value: "Readers" } });
    fireEvent.change(screen.getByPlaceholderText(ROLE_TEXTS.descriptionPlaceholder), { target: { value: "Reads the orders" } });
    fireEvent.click(radio(/Select Specific Collections/));
    fireEvent.click(await screen.findByRole("checkbox", { name: "orders" }));
    fireEvent.click(screen.getByRole("button", { name: ROLE_TEXTS.create }));
    expect(onSubmit).toHaveBeenCalledWith({ name: "Readers", description: "Reads the orders", databaseNames: ["shop"], collectionNames: ["orders"], readWriteAccess: ["read"] });
  });
});
