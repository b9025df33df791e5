// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toastStore } from "../../../shared/toast/toastCenter.ts";
import { CREATE_COLLECTION_TEXTS, CreateCollectionDialog } from "./CreateCollectionDialog.tsx";
import { FIELD_TEXTS } from "./Field.tsx";
import { MAX_TOP_LEVEL_FIELDS, nextPropertyName, newField } from "./schemaFields.ts";

// oldest first (the list keeps the newest first)
const toastTexts = () => toastStore.getState().toasts.map((t) => `${String(t.title)}: ${String(t.description)}`).reverse();
const fields = () => screen.getAllByTestId("schema-field");
const nameInputs = () => screen.getAllByRole("textbox", { name: FIELD_TEXTS.name }) as HTMLInputElement[];

function rename(input: HTMLInputElement, name: string) {
  fireEvent.change(input, { target: { value: name } });
  fireEvent.blur(input);
}

function setup(onSave = vi.fn(async () => {})) {
  const onOpenChange = vi.fn();
  render(<CreateCollectionDialog open onOpenChange={onOpenChange} onSave={onSave} />);
  return { onSave, onOpenChange };
}

describe("CreateCollectionDialog", () => {
  beforeEach(() => toastStore.setState({ toasts: [] }));
  afterEach(cleanup);

  it("names properties field_0, field_1, then field_2 once the first is deleted", () => {
    const existing = { a: { ...newField("field_1"), id: "a" } };
    expect([nextPropertyName(undefined), nextPropertyName(existing)]).toEqual(["field_0", "field_2"]);
    setup();
    fireEvent.click(screen.getByRole("button", { name: CREATE_COLLECTION_TEXTS.addField }));
    fireEvent.change(screen.getByRole("combobox", { name: FIELD_TEXTS.type }), { target: { value: "object" } });
    const addProperty = () => fireEvent.click(screen.getByRole("button", { name: FIELD_TEXTS.addProperty }));
    addProperty();
    addProperty();
    expect(nameInputs().map((i) => i.value)).toEqual(["field_0", "field_0", "field_1"]);
    const firstProperty = fields()[1]!;
    fireEvent.click(within(firstProperty).getByRole("button", { name: FIELD_TEXTS.remove }));
    addProperty();
    expect(nameInputs().map((i) => i.value)).toEqual(["field_0", "field_1", "field_2"]);
  });

  it("keeps the old name on a duplicate, with the top-level and the in-object text", () => {
    setup();
    const add = screen.getByRole("button", { name: CREATE_COLLECTION_TEXTS.addField });
    fireEvent.click(add);
    fireEvent.click(add);
    rename(nameInputs()[1]!, "field_0");
    expect(nameInputs()[1]!.value).toBe("field_1");
    fireEvent.change(screen.getAllByRole("combobox", { name: FIELD_TEXTS.type })[0]!, { target: { value: "object" } });
    const addProperty = screen.getByRole("button", { name: FIELD_TEXTS.addProperty });
    fireEvent.click(addProperty);
    fireEvent.click(addProperty);
    rename(nameInputs()[2]!, "field_0");
    expect(nameInputs()[2]!.value).toBe("field_1");
    expect(toastTexts()).toEqual([
      "Validation Error: Field 'field_0' already exists",
      "Validation Error: Field 'field_0' already exists in this object",
    ]);
  });

  it("offers Add Field until there are 20 fields", () => {
    setup();
    for (let i = 0; i < MAX_TOP_LEVEL_FIELDS; i++) fireEvent.click(screen.getByRole("button", { name: CREATE_COLLECTION_TEXTS.addField }));
    expect(fields()).toHaveLength(20);
    expect(screen.queryByRole("button", { name: CREATE_COLLECTION_TEXTS.addField })).toBeNull();
  });

  it("checks the names, then saves the schema map and closes", async () => {
    const { onSave, onOpenChange } = setup();
    const create = screen.getByRole("button", { name: CREATE_COLLECTION_TEXTS.create });
    fireEvent.click(create);
    fireEvent.change(screen.getByRole("textbox", { name: CREATE_COLLECTION_TEXTS.name }), { target: { value: " people " } });
    fireEvent.click(screen.getByRole("button", { name: CREATE_COLLECTION_TEXTS.addField }));
    rename(nameInputs()[0]!, "");
    fireEvent.click(create);
    expect(toastTexts()).toEqual(["Validation Error: Collection name is required", "Validation Error: Field name is required"]);
    rename(nameInputs()[0]!, "address");
    fireEvent.change(screen.getByRole("combobox", { name: FIELD_TEXTS.type }), { target: { value: "object" } });
    fireEvent.click(screen.getByRole("button", { name: FIELD_TEXTS.addProperty }));
    fireEvent.click(screen.getAllByRole("checkbox", { name: FIELD_TEXTS.required })[1]!);
    fireEvent.click(screen.getByRole("button", { name: CREATE_COLLECTION_TEXTS.addField }));
    rename(nameInputs()[2]!, "tags");
    fireEvent.change(screen.getAllByRole("combobox", { name: FIELD_TEXTS.type })[2]!, { target: { value: "array" } });
    fireEvent.click(screen.getByRole("button", { name: FIELD_TEXTS.addItem }));
    fireEvent.change(screen.getAllByRole("textbox", { name: FIELD_TEXTS.description })[2]!, { target: { value: "labels" } });
    fireEvent.click(create);
    await vi.waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(onSave).toHaveBeenCalledWith("people", {
      address: { type: "object", required: false, properties: { field_0: { type: "string", required: true } } },
      tags: { type: "array", required: false, description: "labels", items: { type: "string", required: false } },
    });
  });

  it("a failed save keeps the dialog open with the message", async () => {
    const { onOpenChange } = setup(vi.fn(async () => Promise.reject(new Error("Collection already exists"))));
    fireEvent.change(screen.getByRole("textbox", { name: CREATE_COLLECTION_TEXTS.name }), { target: { value: "people" } });
    fireEvent.click(screen.getByRole("button", { name: CREATE_COLLECTION_TEXTS.create }));
    await vi.waitFor(() => expect(toastTexts()).toEqual(["Error: Collection already exists"]));
    expect(onOpenChange).not.toHaveBeenCalled();
  });
});
