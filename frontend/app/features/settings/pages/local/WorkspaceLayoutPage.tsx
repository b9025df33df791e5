import { isDesktopApp } from "../../../../shared/native/index.ts";
import { useUIStore, type ResultViewerOrientation } from "../../../../state/uiStore.ts";
import { announce } from "../announce.ts";
import { ChoiceCards } from "../kit/ChoiceCards.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";

const POSITIONS = [
  { value: "vertical" as const, label: "Below the editor", description: "More room for wide documents" },
  { value: "horizontal" as const, label: "Beside the editor", description: "See long queries and results side by side" },
];

export function WorkspaceLayoutPage() {
  const orientation = useUIStore((s) => s.resultViewerOrientation);
  return (
    <SectionCard title="Layout">
      <SettingRow
        label="Results panel"
        description="Where results appear in Shell and SQL to Mongo tabs. You can also flip it from the toolbar of those tabs."
        takesEffect={isDesktopApp() ? "Immediately, in open tabs too. Saved on this computer only." : "Immediately, in open tabs too. Saved in this browser only."}
      >
        <ChoiceCards<ResultViewerOrientation>
          label="Results panel position"
          choices={POSITIONS}
          value={orientation}
          onChange={(value) => {
            useUIStore.getState().setResultViewerOrientation(value);
            announce("Results panel position saved");
          }}
        />
      </SettingRow>
    </SectionCard>
  );
}
