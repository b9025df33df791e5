// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ReportDashboard, type ReportListEntry } from "./ReportDashboard.tsx";

afterEach(cleanup);

const page = (totalItems: number, currentPage = 1, itemsPerPage = 10) => {
  const totalPages = Math.max(1, Math.ceil(totalItems / itemsPerPage));
  return { currentPage, totalPages, totalItems, itemsPerPage, hasNext: currentPage < totalPages, hasPrevious: currentPage > 1 };
};

describe("the report list", () => {
  it.each<[string, ReportListEntry, string[], string[]]>([
    ["one block, one source", { _id: "a1", name: "Sales", visualizations: [{}], data_sources_count: 1 }, ["1 block", "1 data source"], []],
    ["plurals", { _id: "a2", name: "Ops", visualizations: [{}, {}, {}], data_sources_count: 2, has_legacy_source: true }, ["3 blocks", "2 data sources"], ["Legacy"]],
    ["a legacy report", { _id: "a3", name: "Old", has_legacy_source: true }, ["0 blocks", "Legacy"], ["data source"]],
    ["no name", { _id: "a4", name: "  " }, ["Untitled Report", "0 blocks", "ID a4"], ["Legacy"]],
  ])("a row: %s", (_name, report, shown, hidden) => {
    const onOpen = vi.fn();
    render(<ReportDashboard reports={[report]} pagination={page(1)} onOpen={onOpen} />);
    const name = report.name?.trim() ? report.name : "Untitled Report";
    const row = screen.getByRole("button", { name: `Open ${name}` });
    for (const text of shown) expect(row.textContent).toContain(text);
    for (const text of hidden) expect(row.textContent).not.toContain(text);
    expect(within(row).getByTitle(`Report ID: ${report._id}`)).toBeTruthy();
    fireEvent.click(row);
    expect(onOpen).toHaveBeenCalledWith(report, true);
  });

  it("counts the larger of the total and the rows shown, and pages with the five-button window", () => {
    const onPageChange = vi.fn();
    const reports = Array.from({ length: 10 }, (_, i) => ({ _id: `r${i}`, name: `R${i}` }));
    render(<ReportDashboard reports={reports} pagination={page(115, 6)} onOpen={() => {}} onPageChange={onPageChange} />);
    expect(screen.getByTestId("reports-count").textContent).toBe("115");
    expect(screen.getByText("Showing 51 to 60 of 115 reports")).toBeTruthy();
    const buttons = within(screen.getByRole("navigation", { name: "Pagination" })).getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent);
    expect(buttons).toEqual(["Previous page", "4", "5", "6", "7", "8", "Next page"]);
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    expect(onPageChange).toHaveBeenCalledWith(7);
    cleanup();
    render(<ReportDashboard reports={reports.slice(0, 3)} pagination={{ ...page(0), totalItems: 0 }} onOpen={() => {}} />);
    expect(screen.getByTestId("reports-count").textContent).toBe("3");
    expect(screen.queryByRole("navigation", { name: "Pagination" })).toBeNull();
  });

  it("shows six placeholder rows while the first page loads, and the empty state after", () => {
    const { rerender } = render(<ReportDashboard reports={[]} pagination={null} loading onOpen={() => {}} />);
    expect(screen.getByTestId("reports-skeleton-rows").children).toHaveLength(6);
    expect(screen.getByRole("button", { name: "Loading…" })).toHaveProperty("disabled", true);
    rerender(<ReportDashboard reports={[]} pagination={null} onOpen={() => {}} />);
    expect(screen.getByText("No reports yet")).toBeTruthy();
    expect(screen.getByText("Create your first report from a blank canvas — attach a data source now or later.")).toBeTruthy();
    expect(screen.getByTestId("dashboard-empty-create-report").textContent).toBe("Create your first report");
  });

  it("asks before deleting, with the report's name, and deletes only on Delete", async () => {
    let finish: () => void = () => {};
    const onDelete = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<ReportDashboard reports={[{ _id: "d1", name: "Quarterly" }]} onOpen={() => {}} onDelete={onDelete} />);
    fireEvent.click(screen.getByRole("button", { name: "Delete Quarterly" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("Delete Report")).toBeTruthy();
    expect(within(dialog).getByText('Are you sure you want to delete "Quarterly"? This action cannot be undone. All data associated with this report will be permanently removed.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(onDelete).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Delete Quarterly" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    expect(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Deleting..." })).toHaveProperty("disabled", true);
    finish();
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(onDelete).toHaveBeenCalledWith({ _id: "d1", name: "Quarterly" });
  });

  it("shows an error box that can be dismissed", () => {
    const onDismissError = vi.fn();
    render(<ReportDashboard reports={[]} error="Failed to load reports" onDismissError={onDismissError} onOpen={() => {}} />);
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Error");
    expect(alert.textContent).toContain("Failed to load reports");
    fireEvent.click(within(alert).getByRole("button"));
    expect(onDismissError).toHaveBeenCalled();
  });

  it("lists reports shared with the user apart, with the sharer and the share's rights, and opens them", () => {
    const onOpen = vi.fn();
    const shared: ReportListEntry[] = [
      { _id: "s1", name: "Team KPIs", shared_by: "Ada", permission: "view" },
      { _id: "s2", name: "Plans", shared_by: "Ada", permission: "edit" },
    ];
    render(<ReportDashboard reports={[]} sharedReports={shared} pagination={page(0)} onOpen={onOpen} />);
    expect(screen.getByTestId("reports-count").textContent).toBe("0");
    const group = screen.getByRole("region", { name: "Reports shared with me" });
    expect(within(group).getByTestId("shared-reports-count").textContent).toBe("2");
    const first = within(group).getByRole("button", { name: "Open Team KPIs" });
    expect(first.textContent).toContain("Shared by Ada");
    expect(first.textContent).toContain("View only");
    expect(within(group).getByRole("button", { name: "Open Plans" }).textContent).toContain("Can edit");
    // only the owner shares or deletes a report
    expect(within(group).queryByRole("button", { name: "Share Team KPIs" })).toBeNull();
    expect(within(group).queryByRole("button", { name: "Delete Team KPIs" })).toBeNull();
    fireEvent.click(first);
    expect(onOpen).toHaveBeenCalledWith(shared[0], true);
  });
});
