// @vitest-environment happy-dom
// The query tabs import no data-source code: the workspace's wiring hands them the button.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { DataSourceButton } from "../../queryKit/dataSourceButton.tsx";
import { FROM_QUERY_TEXTS } from "../dataSources/wizard/DataSourceFromQueryButton.tsx";
import "./workspaceWiring.ts";

afterEach(cleanup);

const context = () => ({ connectionId: "c1", database: "shop", collection: "orders" });

describe("the query tabs' data-source button", () => {
  it.each([
    ["enabled", false],
    ["disabled", true],
  ])("is the data-source feature's button once the workspace is wired (%s)", (_name, disabled) => {
    render(<DataSourceButton sourceType="collection" context={context} disabled={disabled} />);
    const button = screen.getByTestId("data-source-from-query-button");
    expect(button.textContent).toBe(FROM_QUERY_TEXTS.label);
    expect((button as HTMLButtonElement).disabled).toBe(disabled);
  });
});
