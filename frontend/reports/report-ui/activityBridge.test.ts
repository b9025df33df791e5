import { afterEach, describe, expect, it, vi } from "vitest";
import { ACK_TIMEOUT_MS, adoptActivityPort, hasActivityChannel, sendActivityEvent } from "./activityBridge.ts";

const notice = { id: "report-1", title: "Saved", severity: "info" } as const;

describe("the report app's activity port", () => {
  afterEach(() => vi.useRealTimers());

  it("resolves with the parent's answer for each sequence", async () => {
    const channel = new MessageChannel();
    channel.port2.onmessage = (event: MessageEvent) => {
      const message = event.data as { type: string; sequence?: number; title?: string };
      if (message.type !== "tarnwick:activity-event") return;
      channel.port2.postMessage({ type: "tarnwick:activity-ack", sequence: message.sequence, accepted: message.title === "Saved" });
    };
    adoptActivityPort(channel.port1);
    await expect(sendActivityEvent(notice)).resolves.toBe(true);
    await expect(sendActivityEvent({ ...notice, title: "Other" })).resolves.toBe(false);
    expect(hasActivityChannel()).toBe(true);
    channel.port2.close();
  });

  it("drops the port after one answer missed by 1500 ms", async () => {
    vi.useFakeTimers();
    const silent = new MessageChannel();
    adoptActivityPort(silent.port1);
    const pending = sendActivityEvent(notice);
    vi.advanceTimersByTime(ACK_TIMEOUT_MS - 1);
    expect(hasActivityChannel()).toBe(true);
    vi.advanceTimersByTime(1);
    await expect(pending).resolves.toBe(false);
    expect(hasActivityChannel()).toBe(false);
    expect(sendActivityEvent(notice)).toBeUndefined();
    silent.port2.close();
  });
});
