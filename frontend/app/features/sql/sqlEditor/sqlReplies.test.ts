// How the SQL tab reads the backend's replies.
import { describe, expect, it } from "vitest";
import { reduceSqlReply } from "../../../state/queryResults.ts";
import { featureLine } from "./SqlFeaturesDialog.tsx";
import { loadedSqlText, sqlCaption, translationOutcome } from "./SqlToMongoEditor.tsx";
import { SQL_EDITOR_CONSTANTS } from "./sqlEditorConstants.ts";

describe("SQL replies", () => {
  it.each([
    ["a bare number", 7, 7],
    ["an object with count", { count: 3 }, 3],
    ["anything else", "x", 0],
  ])("a COUNT_DOCUMENTS reply with %s is one row {count} and that total", (_name, result, n) => {
    const reduced = reduceSqlReply({ success: true, operation: "COUNT_DOCUMENTS", result });
    expect(reduced.documents).toEqual([{ count: n }]);
    expect(reduced.metadata.totalCount).toBe(n);
    expect(sqlCaption(reduced.documents.length, 1)).toBe("Showing 1 to 1");
  });

  it("a list takes its paging from the trailing marker", () => {
    const reduced = reduceSqlReply({ success: true, operation: "AGGREGATE", result: [{ a: 1 }, { a: 2 }, { _metadata: { hasNext: true, nextSkip: 52 } }] });
    expect(reduced.documents).toEqual([{ a: 1 }, { a: 2 }]);
    expect(reduced.metadata).toMatchObject({ hasNext: true, nextSkip: 52, paginationKey: null });
    expect(sqlCaption(2, 51)).toBe("Showing 51 to 52");
    expect(sqlCaption(0, 1)).toBe("No Documents");
  });

  it.each([
    [{ success: false, error: { message: "Unsupported SQL: RIGHT JOIN" }, message: "other" }, "Unsupported SQL: RIGHT JOIN"],
    [{ success: false, message: "bad" }, "bad"],
    [{ success: false }, "SQL execution failed"],
  ])("success false gives the failure text: %j", (reply, error) => {
    expect(reduceSqlReply(reply)).toMatchObject({ documents: [], error });
  });

  it.each([
    [{ original_sql: "SELECT 1", mongodb_shell_command: "db.a.find({})" }, true, ""],
    [{ mongodb_shell_command: "db.a.find({})" }, false, "Failed to translate SQL query."],
    [{ original_sql: "DROP TABLE a", error: "Unsupported SQL: DROP statements" }, false, "Unsupported SQL: DROP statements"],
    [null, false, "Failed to translate SQL query."],
  ])("a translation %j opens the dialog: %s", (reply, ok, message) => {
    const outcome = translationOutcome(reply);
    expect(outcome.ok).toBe(ok);
    if (!outcome.ok) expect(outcome.message).toBe(message);
  });

  it.each([
    ["SELECT 1", "SELECT 1"],
    [{ type: "sql" as const, raw: "SELECT 2" }, "SELECT 2"],
    [{ type: "shell" as const, raw: "db.a.find()" }, SQL_EDITOR_CONSTANTS.DEFAULT_SQL_QUERY],
    [null, SQL_EDITOR_CONSTANTS.DEFAULT_SQL_QUERY],
  ])("loading %j puts its text in the editor", (value, text) => expect(loadedSqlText(value)).toBe(text));

  it.each([
    ["", { kind: "spacer" }],
    ["Supported:", { kind: "heading", text: "Supported" }],
    ["  - WHERE a = 1", { kind: "bullet", text: "WHERE a = 1" }],
    ["  x:", { kind: "code", text: "  x:" }],
    ["db.a.find()", { kind: "code", text: "db.a.find()" }],
  ])("a feature line %j is shown as %j", (line, shown) => expect(featureLine(line)).toEqual(shown));
});
