import { preferenceDefinitions, type ThemePreference } from "../../../../state/preferences/preferenceDefinitions.ts";
import { ChoiceCards } from "../kit/ChoiceCards.tsx";
import { SaveState } from "../kit/SaveState.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { usePreferenceSetting } from "../kit/usePreferenceSetting.ts";
import { PreferencesGate } from "./PreferencesGate.tsx";

const THEMES = [
  { value: "light" as const, label: "Light", description: "Cool white workspace" },
  { value: "dark" as const, label: "Dark", description: "Low-glare graphite workspace" },
  { value: "system" as const, label: "System", description: "Follow your device setting" },
];

export function AppearancePage() {
  const theme = usePreferenceSetting("theme", { saved: "Theme saved", failed: "Couldn't save theme." });
  return (
    <PreferencesGate>
      <SectionCard title="Theme">
        <SettingRow
          label="Theme"
          description="Choose how Tarnwick looks. Your choice follows you to every device you sign in on."
          takesEffect={preferenceDefinitions.theme.takesEffect}
          status={<SaveState status={theme.status} />}
        >
          <ChoiceCards<ThemePreference> label="Theme" choices={THEMES} value={theme.value} onChange={(value) => void theme.save(value)} />
        </SettingRow>
      </SectionCard>
    </PreferencesGate>
  );
}
