// @vitest-environment happy-dom
// The connection dialog in a page, against the real local backend stand-in and MongoDB stand-in.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { nodeText, toastStore } from "../../../shared/toast/toastCenter.ts";
import { installBackendPage, startStandin, type LoggedRequest, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../../../testKit/mongoStandin.ts";
import { ConnectionDialog } from "./ConnectionDialog.tsx";
import * as T from "./connectionDialogTexts.ts";
import { CONNECTION_SUCCESSFUL, X509_NEEDS_TLS } from "../../../shared/connectionForm/connectionForm.ts";

let standin: Standin;
let mongo: RunningMongo;
let page: ReturnType<typeof installBackendPage>;
let testNumber = 0;

beforeAll(async () => {
  [standin, mongo] = await Promise.all([startStandin({ allowOrigins: [window.location.origin] }), startMongoStandin()]);
});
afterAll(async () => {
  await Promise.all([standin?.stop(), mongo?.stop()]);
});
beforeEach(async () => {
  page = installBackendPage(standin, `dialog-user-${++testNumber}`);
  resetCloudSession();
  mongoServiceClient.clearPort();
  toastStore.setState({ toasts: [] });
  await Promise.all([standin.clearScripts(), standin.clearDelays()]);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  page.bridge.uninstall();
});

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const banner = () => screen.queryByTestId("connection-test-result");

function fillServer() {
  type(T.HOSTNAME, "127.0.0.1");
  type(T.PORT, String(mongo.port));
}

describe("ConnectionDialog", () => {
  it("tests the settings against the server and creates the connection", async () => {
    let closed = 0;
    render(<ConnectionDialog isOpen onClose={() => (closed += 1)} />);
    fillServer();
    expect(screen.getByTestId("connection-string-preview").textContent).toBe(
      `mongodb://127.0.0.1:${mongo.port}?retryWrites=true&retryReads=true`,
    );
    fireEvent.click(screen.getByRole("button", { name: T.TEST_CONNECTION }));
    await waitFor(() => expect(banner()?.textContent).toContain(CONNECTION_SUCCESSFUL));

    fireEvent.click(screen.getByRole("button", { name: T.CREATE_CONNECTION }));
    expect(await screen.findByText("Connection name is required")).toBeTruthy();
    type(T.CONNECTION_NAME, "Local stand-in");
    fireEvent.click(screen.getByRole("button", { name: T.CREATE_CONNECTION }));
    await waitFor(() => expect(closed).toBe(1));
    expect(toastStore.getState().toasts.map((entry) => nodeText(entry.title))).toContain(T.CONNECTION_CREATED);
    const [saved] = await mongoServiceClient.getConnections();
    expect(saved).toMatchObject({ name: "Local stand-in", uri: `mongodb://127.0.0.1:${mongo.port}/` });
  });

  it("shows a refused server as a failed connection and keeps the dialog", async () => {
    render(<ConnectionDialog isOpen onClose={() => {}} />);
    type(T.HOSTNAME, "127.0.0.1");
    type(T.PORT, "1");
    await standin.script({ method: "POST", path: "/api/v1/connections/test", status: 400, body: { detail: "connect ECONNREFUSED 127.0.0.1:1" } });
    fireEvent.click(screen.getByRole("button", { name: T.TEST_CONNECTION }));
    await waitFor(() => expect(banner()?.textContent).toContain("Failed to connect: connect ECONNREFUSED 127.0.0.1:1"));
    expect(screen.getByText(T.NEW_CONNECTION_TITLE)).toBeTruthy();
  });

  it("does not show a test reply that arrives after a field was edited", async () => {
    render(<ConnectionDialog isOpen onClose={() => {}} />);
    fillServer();
    await standin.hold({ method: "POST", path: "/api/v1/connections/test" });
    const tests: Promise<unknown>[] = [];
    const send = mongoServiceClient.testConnection.bind(mongoServiceClient);
    vi.spyOn(mongoServiceClient, "testConnection").mockImplementation((config) => {
      const sent = send(config);
      tests.push(sent);
      return sent;
    });
    fireEvent.click(screen.getByRole("button", { name: T.TEST_CONNECTION }));
    expect(await screen.findByText(T.TESTING)).toBeTruthy();
    await standin.untilHeld();
    type(T.CONNECTION_NAME, "edited while testing");
    await standin.release();
    // the reply is in and the dialog has had its turn with it
    await act(() => Promise.allSettled(tests));
    expect(tests).toHaveLength(1);
    expect(banner()).toBeNull();
    expect(screen.queryByText(T.TESTING)).toBeNull();
  });

  it("fills the form from a pasted connection string, and refuses a bad one", async () => {
    render(<ConnectionDialog isOpen onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: T.IMPORT_FROM_URL }));
    const input = await screen.findByPlaceholderText(T.IMPORT_PLACEHOLDER);
    fireEvent.change(input, { target: { value: "postgres://nope" } });
    fireEvent.click(screen.getByRole("button", { name: T.IMPORT }));
    await waitFor(() =>
      expect(toastStore.getState().toasts.map((entry) => nodeText(entry.description))).toContain("Invalid connection string format"),
    );
    fireEvent.change(input, { target: { value: "mongodb://db1:27018,db2/?replicaSet=rs1" } });
    fireEvent.click(screen.getByRole("button", { name: T.IMPORT }));
    await waitFor(() => expect(screen.queryByPlaceholderText(T.IMPORT_PLACEHOLDER)).toBeNull());
    expect(field(T.CONNECTION_NAME).value).toBe("db1");
    expect(field(T.REPLICA_SET_NAME).value).toBe("rs1");
    expect(screen.getByTestId("connection-string-preview").textContent).toBe("mongodb://db1:27018,db2:27017/admin?replicaSet=rs1");
  });

  it("never calls the backend for X.509 with TLS off", async () => {
    render(<ConnectionDialog isOpen onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: T.IMPORT_FROM_URL }));
    const input = await screen.findByPlaceholderText(T.IMPORT_PLACEHOLDER);
    fireEvent.change(input, { target: { value: "mongodb://127.0.0.1/?authMechanism=MONGODB-X509&tls=false" } });
    fireEvent.click(screen.getByRole("button", { name: T.IMPORT }));
    await waitFor(() => expect(screen.queryByPlaceholderText(T.IMPORT_PLACEHOLDER)).toBeNull());
    await standin.clearRequests();
    fireEvent.click(screen.getByRole("button", { name: T.TEST_CONNECTION }));
    await waitFor(() => expect(banner()?.textContent).toContain(X509_NEEDS_TLS));
    fireEvent.click(screen.getByRole("button", { name: T.CREATE_CONNECTION }));
    // A test or a save the dialog sent (or its preflight) would be logged before this later
    // request of the same client; only reads (the page's own listing, this one) may be there.
    await mongoServiceClient.getConnections();
    const sent = (await standin.requests()).filter((request) => request.url.startsWith("/api/v1"));
    const method = (request: LoggedRequest) =>
      request.method === "OPTIONS" ? request.headers["access-control-request-method"]?.toUpperCase() : request.method;
    expect(sent.filter((request) => method(request) !== "GET")).toEqual([]);
    expect(sent.at(-1)?.url).toBe("/api/v1/connections/");
  });
});
