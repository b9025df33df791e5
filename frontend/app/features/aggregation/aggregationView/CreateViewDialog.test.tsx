// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { CreateViewDialog } from "./CreateViewDialog.tsx";

describe("CreateViewDialog", () => {
  it("shows why a pipeline that cannot be built is not submitted", async () => {
    render(
      <CreateViewDialog
        open
        onClose={() => undefined}
        connectionId="c1"
        database="shop"
        collection="orders"
        stages={[
          { operator: "$match", query: "{}", enabled: true },
          { operator: "$group", query: "  ", enabled: true },
        ]}
      />,
    );
    expect(await screen.findByText("This will create a MongoDB view using your pipeline with 2 enabled stage(s).")).toBeTruthy();
    expect((await screen.findByTestId("create-view-pipeline-error")).textContent).toBe("Enter a query for $group.");
    fireEvent.change(screen.getByLabelText("View Name"), { target: { value: "wide_orders" } });
    expect((screen.getByRole("button", { name: "Create View" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
