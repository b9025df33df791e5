import { afterEach, beforeEach, describe, expect, it } from "vitest";

import {
  appLockChange,
  errorText,
  getCurrentDeepLinks,
  invoke,
  isDesktopApp,
  listen,
  logToNative,
  NOT_IN_DESKTOP_APP,
  onNativeEvent,
  openDialog,
  writeTextFile,
  type NativeEvent,
} from "./index.ts";

interface Call {
  cmd: string;
  args: unknown;
}

// A stand-in for the injected bridge: records calls, answers from a table.
function installFakeBridge(answers: Record<string, { ok: boolean; value: unknown }>) {
  const calls: Call[] = [];
  const handlers = new Map<string, ((event: NativeEvent<unknown>) => void)[]>();
  const bridge = {
    invoke(cmd: string, args?: unknown) {
      calls.push({ cmd, args });
      const answer = answers[cmd];
      if (!answer) return Promise.reject(`Command ${cmd} not found`);
      return answer.ok ? Promise.resolve(answer.value) : Promise.reject(answer.value);
    },
    listen(event: string, handler: (event: NativeEvent<unknown>) => void) {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return Promise.resolve(() => {
        handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== handler));
        return Promise.resolve(null);
      });
    },
  };
  globalThis.__TARNWICK__ = bridge;
  const emit = (event: string, payload: unknown) =>
    (handlers.get(event) ?? []).forEach((h, id) => h({ event, id, payload }));
  return { calls, emit };
}

describe("native bridge wrapper", () => {
  afterEach(() => {
    globalThis.__TARNWICK__ = undefined;
  });

  it("rejects with a clear text outside the desktop app", async () => {
    expect(isDesktopApp()).toBe(false);
    await expect(invoke("get_app_version")).rejects.toBe(NOT_IN_DESKTOP_APP);
    await expect(listen("backend-ready", () => {})).rejects.toBe(NOT_IN_DESKTOP_APP);
  });

  describe("inside the app", () => {
    let fake: ReturnType<typeof installFakeBridge>;
    beforeEach(() => {
      fake = installFakeBridge({
        log_to_native: { ok: true, value: null },
        app_lock_change: { ok: false, value: "Incorrect password." },
        "plugin:dialog|open": { ok: true, value: "/home/u/cert.pem" },
        "plugin:fs|write_text_file": { ok: true, value: null },
        "plugin:deep-link|get_current": { ok: true, value: null },
      });
    });

    it("sends camelCase named arguments under the exact command names", async () => {
      await logToNative("WARN", "disk low", "2026-01-01T00:00:00Z");
      await writeTextFile("/tmp/x.json", "{}");
      await openDialog({ title: "Certificate", filters: [{ name: "PEM", extensions: ["pem"] }] });
      await getCurrentDeepLinks();
      expect(fake.calls).toEqual([
        { cmd: "log_to_native", args: { level: "WARN", message: "disk low", timestamp: "2026-01-01T00:00:00Z" } },
        { cmd: "plugin:fs|write_text_file", args: { path: "/tmp/x.json", contents: "{}" } },
        {
          cmd: "plugin:dialog|open",
          args: { options: { title: "Certificate", filters: [{ name: "PEM", extensions: ["pem"] }] } },
        },
        { cmd: "plugin:deep-link|get_current", args: {} },
      ]);
    });

    it("passes the native error text through unchanged", async () => {
      const failure = await appLockChange("old", "new").catch((error: unknown) => errorText(error));
      expect(failure).toBe("Incorrect password.");
      const unknown = await invoke("no_such").catch(errorText);
      expect(unknown).toBe("Command no_such not found");
    });

    it("hands typed payloads to event handlers until unlistened", async () => {
      const ports: number[] = [];
      const unlisten = await onNativeEvent("backend-ready", (port) => ports.push(port));
      fake.emit("backend-ready", 5001);
      await unlisten();
      fake.emit("backend-ready", 5002);
      expect(ports).toEqual([5001]);
    });
  });
});
