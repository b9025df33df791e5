// @vitest-environment happy-dom
// The live terminal's composer rules, over a socket layer that reports itself connected: the
// clear words send nothing, and a command carrying a password is sent as typed but kept out of
// the history with its strings hidden.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { websocketService } from "../../../shared/localBackend/websocketService.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { useCommandHistoryStore } from "../stores/commandHistoryStore.ts";
import { useTerminalOutputStore } from "../stores/terminalOutputStore.ts";
import RealtimeShellTerminal from "./RealtimeShellTerminal.tsx";
import { TERMINAL_TEXTS } from "./terminalText.ts";

const TAB = "tab-live";
let sent: string[];
let deliver: (message: unknown) => void;

beforeEach(() => {
  sent = [];
  useAuthStore.setState({ user: { id: "live-user" } as never });
  useTerminalOutputStore.setState({ terminalOutput: { [TAB]: [{ id: "1", type: "stdout", content: "earlier output", timestamp: "2026-01-01T00:00:00Z" }] } });
  useCommandHistoryStore.setState({ commandHistory: {}, historyIndex: {} });
  vi.spyOn(websocketService, "connectShell").mockImplementation(async (...args) => {
    deliver = args[6];
    args[8](true);
  });
  vi.spyOn(websocketService, "sendShellCommand").mockImplementation((_tab, command) => (sent.push(command), true));
  vi.spyOn(websocketService, "disconnectShell").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function typeAndSend(text: string) {
  render(<RealtimeShellTerminal connectionId="c1" databaseName="shop" tabId={TAB} onModeChange={() => undefined} />);
  const composer = (await screen.findByRole("textbox", { name: TERMINAL_TEXTS.composerLabel })) as HTMLTextAreaElement;
  await vi.waitFor(() => expect(composer.disabled).toBe(false));
  fireEvent.change(composer, { target: { value: text } });
  fireEvent.keyDown(composer, { key: "Enter" });
  return composer;
}

describe("RealtimeShellTerminal composer", () => {
  it.each([
    ["  CLEAR  ", "CLEAR"],
    ["cls", "cls"],
    ["Clear", "Clear"],
  ])("%j clears the transcript, sends nothing and stores %j in the history", async (typed, stored) => {
    const composer = await typeAndSend(typed);
    expect(useTerminalOutputStore.getState().terminalOutput[TAB] ?? []).toEqual([]);
    expect(sent).toEqual([]);
    expect(useCommandHistoryStore.getState().commandHistory[TAB]).toEqual([stored]);
    expect(composer.value).toBe("");
    expect(screen.getByText(TERMINAL_TEXTS.readyForCommand)).toBeTruthy();
  });

  it("sends a password command as typed, shows its strings hidden and keeps it out of the history", async () => {
    const command = 'db.createUser({user: "ada", pwd: "s3cret", roles: []})';
    await typeAndSend(command);
    expect(sent).toEqual([command]);
    const inputs = (useTerminalOutputStore.getState().terminalOutput[TAB] ?? []).filter((line) => line.type === "input");
    expect(inputs.map((line) => line.content)).toEqual(['db.createUser({user: "***", pwd: "***", roles: []})']);
    expect(useCommandHistoryStore.getState().commandHistory[TAB] ?? []).toEqual([]);
    expect(document.body.textContent).not.toContain("s3cret");
  });

  it("keeps an ordinary command, and Up brings it back", async () => {
    const composer = await typeAndSend("db.getName()");
    expect(sent).toEqual(["db.getName()"]);
    expect(useCommandHistoryStore.getState().commandHistory[TAB]).toEqual(["db.getName()"]);
    fireEvent.keyDown(composer, { key: "ArrowUp" });
    expect(composer.value).toBe("db.getName()");
  });

  it("takes streamed lines in once a frame, and a command sent meanwhile follows them", async () => {
    render(<RealtimeShellTerminal connectionId="c1" databaseName="shop" tabId={TAB} onModeChange={() => undefined} />);
    const composer = (await screen.findByRole("textbox", { name: TERMINAL_TEXTS.composerLabel })) as HTMLTextAreaElement;
    await vi.waitFor(() => expect(composer.disabled).toBe(false));
    const contents = () => (useTerminalOutputStore.getState().terminalOutput[TAB] ?? []).map((line) => `${line.type}:${line.content}`);
    for (const data of ["one", "two"]) deliver({ type: "output", stream: "stdout", data });
    expect(contents()).toEqual(["stdout:earlier output"]);
    fireEvent.change(composer, { target: { value: "x + 1" } });
    fireEvent.keyDown(composer, { key: "Enter" });
    deliver({ type: "output", stream: "stdout", data: "42" });
    expect(contents()).toEqual(["stdout:earlier output", "stdout:one", "stdout:two", "input:x + 1"]);
    await vi.waitFor(() => expect(contents().at(-1)).toBe("stdout:42"));
  });
});

describe("RealtimeShellTerminal help", () => {
  it("opens the Shell help popover with the keys and the documentation link", async () => {
    render(<RealtimeShellTerminal connectionId="c1" databaseName="shop" tabId={TAB} onModeChange={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Shell help" }));
    const help = await screen.findByRole("dialog", { name: "Shell help" });
    expect(help.querySelector("h4")?.textContent).toBe("Working in the live shell");
    expect(help.textContent).toContain("Commands share variables until you open a new session.");
    const keys = [...help.querySelectorAll("dt")].map((term) => [term.textContent, term.nextElementSibling?.textContent]);
    expect(keys).toEqual([
      ["Enter", "Send command"],
      ["Shift+Enter", "Add a line"],
      ["Up / Down", "Command history"],
      ["cls / clear", "Clear displayed output"],
    ]);
    expect(help.textContent).toContain("Clearing output keeps session variables. Turning Real-time Shell off and on starts a fresh session.");
    const link = screen.getByRole("link", { name: "MongoDB shell documentation" }) as HTMLAnchorElement;
    expect(link.href).toMatch(/^https:\/\/www\.mongodb\.com\/docs\/mongodb-shell\//);
    // the window itself never navigates away
    expect(fireEvent.click(link)).toBe(false);
  });
});
