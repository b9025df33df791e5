// @vitest-environment happy-dom
// The upload dialog against the real cloud stand-in: replacing a file of a source that changed
// since the page read it shows the service's refusal with its code inside the dialog.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../testKit/cloudPage.ts";
import { signInOwner } from "../../testKit/signedInOwner.ts";
import { useTaskProgressStore } from "../state/taskProgressStore.ts";
import { uploadDataSource } from "../features/dataSources/upload/uploadTask.ts";
import { UploadDataSourceDialog } from "./UploadDataSourceDialog.tsx";

const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let page: CloudPage;

beforeEach(async () => {
  cloud = standin();
  page = installCloudPage();
  useTaskProgressStore.setState({ tasks: {} });
  await signInOwner(cloud);
});
afterEach(() => {
  cleanup();
  page.uninstall();
});

describe("UploadDataSourceDialog", () => {
  it("names the stale refusal and its code when the source changed since it was read", async () => {
    const first = await uploadDataSource(new File(["name\nAda\n"], "sales.csv", { type: "text/csv" }), { kind: "new", name: "Sales" });
    const record = (await first.finished)!;
    // someone else replaces the file first: the page's record is now stale
    const other = await uploadDataSource(new File(["name\nBob\n"], "v2.csv", { type: "text/csv" }), { kind: "replace", record });
    await other.finished;

    render(<UploadDataSourceDialog open onOpenChange={() => undefined} replacing={record} />);
    fireEvent.change(screen.getByLabelText("File"), { target: { files: [new File(["name\nCy\n"], "v3.csv", { type: "text/csv" })] } });
    fireEvent.click(screen.getByRole("button", { name: "Upload" }));
    const alert = await screen.findByTestId("data-source-upload-error");
    expect(alert.textContent).toBe("The data source changed since it was opened. Reload and try again. (STALE_DATA_SOURCE)");
  });
});
