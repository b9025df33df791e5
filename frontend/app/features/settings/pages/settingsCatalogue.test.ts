// The catalogue as the list shows it, the section names it accepts, and the guard's two answers.
import { beforeEach, describe, expect, it } from "vitest";
import { resolveSettingsSection } from "../../../state/settingsSections.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { filterSections, noMatchText, sectionFoundText } from "./settingsCatalogue.ts";
import { settingsNavGuard, useSettingsNavGuard } from "./settingsNavGuard.ts";

describe("resolveSettingsSection", () => {
  it.each([
    ["Dev_tools", "local.shell"],
    ["General", "account.profile"],
    ["Organizations", "organization.overview"],
    ["Connection", "preferences.connections"],
    ["Security", "account.security"],
    ["local.updates", "local.updates"],
    ["dev_tools", "account.profile"],
    ["nowhere", "account.profile"],
    [undefined, "account.profile"],
  ])("%s → %s", (name, expected) => {
    expect(resolveSettingsSection(name)).toBe(expected);
  });
});

describe("filterSections", () => {
  const ids = (query: string, platform: "desktop" | "web" = "desktop") =>
    filterSections(query, platform, null).flatMap((group) => group.sections.map((section) => section.id));

  it("a browser has no App lock, MongoDB Shell or Updates, and calls the local group This browser", () => {
    const groups = filterSections("", "web", null);
    const local = groups.find((group) => group.scope.id === "local")!;
    expect(local.label).toBe("This browser");
    expect(local.sections.map((section) => section.id)).toEqual(["local.workspace", "local.data"]);
    expect(filterSections("", "desktop", "Acme").find((group) => group.scope.id === "organization")!.label).toBe("Acme");
  });

  it.each([
    ["two factor", ["account.security"]],
    ["THEME", ["preferences.appearance"]],
    ["this device reset", ["local.data"]],
    ["acme", []],
  ])("%j finds %j", (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it("speaks the count and the no-match text", () => {
    expect(sectionFoundText(1)).toBe("1 section found");
    expect(sectionFoundText(3)).toBe("3 sections found");
    expect(noMatchText("zebra")).toBe("No settings match “zebra”.");
  });
});

describe("settingsNavGuard", () => {
  beforeEach(() => {
    settingsNavGuard().clear();
    useUIStore.setState({ showSettings: true, settingsSection: "account.profile" });
  });

  it("without unsaved changes performs at once", () => {
    settingsNavGuard().requestSection("local.data");
    expect(useUIStore.getState().settingsSection).toBe("local.data");
    expect(useSettingsNavGuard.getState().pending).toBeNull();
  });

  it("Keep editing leaves the edit; Discard changes discards it and performs", () => {
    let discarded = 0;
    settingsNavGuard().setDirty("account.profile", () => (discarded += 1));
    settingsNavGuard().requestClose();
    expect(useSettingsNavGuard.getState().pending).toEqual({ kind: "close" });
    settingsNavGuard().cancelPending();
    expect(useUIStore.getState().showSettings).toBe(true);
    expect(discarded).toBe(0);
    settingsNavGuard().requestClose();
    settingsNavGuard().confirmDiscard();
    expect(discarded).toBe(1);
    expect(useUIStore.getState().showSettings).toBe(false);
    expect(settingsNavGuard().hasUnsaved()).toBe(false);
  });
});
