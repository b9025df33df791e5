import { preferenceDefinitions, type ResultView } from "../../../../state/preferences/preferenceDefinitions.ts";
import { ChoiceCards } from "../kit/ChoiceCards.tsx";
import { SaveState } from "../kit/SaveState.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { usePreferenceSetting } from "../kit/usePreferenceSetting.ts";
import { PreferencesGate } from "./PreferencesGate.tsx";

const VIEWS = [
  { value: "tree" as const, label: "Tree", description: "Expandable documents and nested fields" },
  { value: "json" as const, label: "JSON", description: "Documents as formatted JSON" },
  { value: "table" as const, label: "Table", description: "One row per document, one column per field" },
];

export function ResultsPage() {
  const definition = preferenceDefinitions["results.defaultView"];
  const view = usePreferenceSetting("results.defaultView");
  return (
    <PreferencesGate>
      <SectionCard title="Query results">
        <SettingRow
          label={definition.label}
          description="The view query results open in — for collection queries, aggregations, the Shell and SQL to Mongo. You can still switch views on any result."
          takesEffect={definition.takesEffect}
          status={<SaveState status={view.status} />}
        >
          <ChoiceCards<ResultView> label={definition.label} choices={VIEWS} value={view.value} onChange={(value) => void view.save(value)} />
        </SettingRow>
      </SectionCard>
    </PreferencesGate>
  );
}
