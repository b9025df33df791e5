// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { QueryErrorDialog } from "./QueryErrorDialog.tsx";

const FALLBACK = "The query could not be completed. Review the query and try again.";
const DRIVER_ERROR =
  "unknown operator: $foo, full error: {'ok': 0.0, 'errmsg': 'unknown operator: $foo', 'code': 2, 'codeName': 'BadValue'}";

afterEach(cleanup);

describe("QueryErrorDialog", () => {
  it.each([
    ["a plain message", "Collection is locked", "Collection is locked"],
    ["a driver error with its full document", DRIVER_ERROR, "unknown operator: $foo"],
    ["no message", null, FALLBACK],
    ["blanks", "   ", FALLBACK],
    ["only the full error", ", full error: {'ok': 0}", FALLBACK],
  ])("shows the summary of %s", (_name, message, summary) => {
    render(<QueryErrorDialog open message={message} onClose={() => undefined} />);
    expect(screen.getByRole("heading", { name: "Query Failed" })).toBeTruthy();
    expect(screen.getByTestId("query-error-message").textContent).toBe(summary);
  });

  it("keeps the whole text behind a Details disclosure only when it was cut", () => {
    const { unmount } = render(<QueryErrorDialog open message={DRIVER_ERROR} onClose={() => undefined} />);
    const details = screen.getByTestId("query-error-details") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(screen.getByText("Details").tagName).toBe("SUMMARY");
    expect(details.querySelector("pre")?.textContent).toBe(DRIVER_ERROR);
    unmount();
    render(<QueryErrorDialog open message="Collection is locked" onClose={() => undefined} />);
    expect(screen.queryByTestId("query-error-details")).toBeNull();
    expect(screen.queryByText("Details")).toBeNull();
  });

  it("closes through its one Close button", () => {
    let closed = 0;
    render(<QueryErrorDialog open message="x" onClose={() => (closed += 1)} />);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(closed).toBe(1);
  });
});
