// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { IndexInfo } from "../stores/indexManagementStore.ts";
import { IndexDialog } from "./IndexDialog.tsx";

afterEach(cleanup);

const shownKind = (i: number) => {
  const select = screen.getByLabelText(`Type or direction for index field ${i}`) as HTMLSelectElement;
  return select.selectedOptions[0]?.textContent;
};

describe("IndexDialog editing an index", () => {
  it("shows each key in the index's order with its own kind", () => {
    const editing: IndexInfo = {
      name: "mixed",
      key_pattern: [["b", -1], ["1", "hashed"], ["0", "2dsphere"]],
      unique: false,
      sparse: false,
      background: false,
      expireAfterSeconds: null,
    };
    render(<IndexDialog open onOpenChange={() => undefined} editing={editing} onSave={async () => undefined} />);
    expect([1, 2, 3].map((i) => (screen.getByLabelText(`Index field ${i}`) as HTMLInputElement).value)).toEqual(["b", "1", "0"]);
    expect([1, 2, 3].map(shownKind)).toEqual(["Descending", "hashed", "2dsphere"]);
  });
});
