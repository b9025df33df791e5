// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../testKit/fakeBridge.ts";
import { BackspaceGuard } from "./BackspaceGuard.tsx";

function pressBackspace(target: Element, modifiers: KeyboardEventInit = {}): boolean {
  const event = new KeyboardEvent("keydown", { key: "Backspace", bubbles: true, cancelable: true, ...modifiers });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("BackspaceGuard", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    render(
      <div>
        <BackspaceGuard />
        <input aria-label="text" type="text" />
        <input aria-label="number" type="number" />
        <input aria-label="check" type="checkbox" />
        <input aria-label="radio" type="radio" />
        <textarea aria-label="area" />
        <div aria-label="editor" contentEditable="true" suppressContentEditableWarning>
          <span>inside</span>
        </div>
        <button type="button">button</button>
      </div>,
    );
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
  });

  it.each([
    ["text", false],
    ["number", false],
    ["area", false],
    ["check", true],
    ["radio", true],
  ])("Backspace in %s is cancelled: %s", (label, cancelled) => {
    expect(pressBackspace(screen.getByLabelText(label))).toBe(cancelled);
  });

  it("lets editable content through, cancels elsewhere, and leaves modified keys alone", () => {
    expect(pressBackspace(screen.getByText("inside"))).toBe(false);
    expect(pressBackspace(screen.getByRole("button"))).toBe(true);
    expect(pressBackspace(document.body)).toBe(true);
    expect(pressBackspace(document.body, { ctrlKey: true })).toBe(false);
    expect(pressBackspace(document.body, { altKey: true })).toBe(false);
  });
});
