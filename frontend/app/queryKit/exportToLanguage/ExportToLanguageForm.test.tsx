// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ExportInput } from "../driverCode/index.ts";
import { EXPORT_FORM_TEXTS as T, ExportToLanguageForm } from "./ExportToLanguageForm.tsx";

const FIND: ExportInput = { exportMode: "Query", filter: "{ a: 1 }" };
const code = () => screen.getAllByTestId("export-code-output").at(-1)!.textContent ?? "";
const chooseLanguage = (id: string) => fireEvent.change(screen.getByLabelText(T.exportTo), { target: { value: id } });

describe("ExportToLanguageForm", () => {
  afterEach(cleanup);

  it("turns builders off when the language leaves Java", () => {
    render(<ExportToLanguageForm inputExpression={FIND} defaultLanguage="java" />);
    fireEvent.click(screen.getByLabelText(T.useBuilders));
    expect(code()).toContain('Filters.eq("a", 1)');
    chooseLanguage("go");
    expect(screen.queryByLabelText(T.useBuilders)).toBeNull();
    chooseLanguage("java");
    expect((screen.getByLabelText(T.useBuilders) as HTMLInputElement).checked).toBe(false);
    expect(code()).toContain('new Document("a", 1)');
  });

  it("offers builders only for a find", () => {
    render(<ExportToLanguageForm inputExpression={{ exportMode: "Pipeline", aggregation: "[{ $limit: 1 }]" }} defaultLanguage="java" />);
    expect(screen.queryByLabelText(T.useBuilders)).toBeNull();
    expect(screen.getByRole("heading", { name: T.aggregationHeading })).toBeTruthy();
  });

  it("shows a failure in the banner, reports it once and offers no copy", () => {
    const onError = vi.fn();
    const input: ExportInput = { exportMode: "Query", filter: "{}", limit: "-5" };
    const { rerender } = render(<ExportToLanguageForm inputExpression={input} defaultLanguage="csharp" onError={onError} />);
    rerender(<ExportToLanguageForm inputExpression={input} defaultLanguage="csharp" onError={onError} />);
    expect(screen.getByRole("alert").textContent).toBe("Negative limits are supported for Node.js, Python, Java and Go export.");
    expect(onError).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("button", { name: "Copy code" })).toBeNull();
    chooseLanguage("nodejs");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(code()).toContain(".limit(-5)");
  });

  it("hands language, code and stage count to onCopy", () => {
    const onCopy = vi.fn();
    render(<ExportToLanguageForm inputExpression={{ exportMode: "Pipeline", aggregation: '[{"$limit": 1}, {"$skip": 2}]' }} onCopy={onCopy} hideInputSection />);
    fireEvent.click(screen.getByRole("button", { name: "Copy code" }));
    expect(onCopy).toHaveBeenCalledWith("python", "result = list(collection.aggregate([{'$limit': 1}, {'$skip': 2}]))", 2);
  });
});
