import { useState } from "react";
import { preferenceDefinitions } from "../../../../state/preferences/preferenceDefinitions.ts";
import { currentPreferences, useUserSettingsStore } from "../../../../state/userSettingsStore.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Input } from "../../../../shared/ui/Input.tsx";
import { Switch } from "../../../../shared/ui/Switch.tsx";
import { announce } from "../announce.ts";
import { Callout } from "../kit/Callout.tsx";
import { settingsErrorText } from "../kit/errorText.ts";
import { SaveBar } from "../kit/SaveBar.tsx";
import { SaveState } from "../kit/SaveState.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { usePreferenceSetting } from "../kit/usePreferenceSetting.ts";
import { useSettingsForm } from "../kit/useSettingsForm.ts";
import { checkWholeNumber, type IntegerKey } from "./connectionDefaultsRules.ts";
import { PreferencesGate } from "./PreferencesGate.tsx";

const FIELDS: Record<"timeout" | "pool", IntegerKey> = { timeout: "connections.connectTimeoutSeconds", pool: "connections.maxPoolSize" };
const DESCRIPTIONS: Record<IntegerKey, string> = {
  "connections.connectTimeoutSeconds": "How long a new connection waits to reach the server — used for both the connect timeout and the server selection timeout.",
  "connections.maxPoolSize": "The most connections the driver opens to the server at the same time.",
};

function ConnectionDefaults() {
  const tls = usePreferenceSetting("connections.useTls");
  const connections = useUserSettingsStore((s) => currentPreferences(s).connections);
  const [restoring, setRestoring] = useState(false);
  const form = useSettingsForm({
    source: "preferences.connections",
    baseline: { timeout: String(connections.connectTimeoutSeconds), pool: String(connections.maxPoolSize) },
    fieldIds: { timeout: "connection-timeout-input", pool: "connection-pool-input" },
    validate: (draft) => ({ timeout: checkWholeNumber(FIELDS.timeout, draft.timeout), pool: checkWholeNumber(FIELDS.pool, draft.pool) }),
    save: async (draft) => {
      const changes: Record<string, number> = {};
      if (Number(draft.timeout) !== connections.connectTimeoutSeconds) changes[FIELDS.timeout] = Number(draft.timeout.trim());
      if (Number(draft.pool) !== connections.maxPoolSize) changes[FIELDS.pool] = Number(draft.pool.trim());
      const envelope = await useUserSettingsStore.getState().patch(changes);
      return { timeout: String(envelope.preferences.connections.connectTimeoutSeconds), pool: String(envelope.preferences.connections.maxPoolSize) };
    },
    serverFields: { [FIELDS.timeout]: "timeout", [FIELDS.pool]: "pool" },
    savedMessage: "Connection defaults saved",
  });

  const restore = async () => {
    setRestoring(true);
    try {
      await useUserSettingsStore.getState().reset(["connections.useTls", FIELDS.timeout, FIELDS.pool]);
      announce("Connection defaults restored");
    } catch (error) {
      announce(settingsErrorText(error, "Couldn't restore the defaults."), "assertive");
    } finally {
      setRestoring(false);
    }
  };

  return (
    <>
      <Callout tone="info">These values are pre-filled when you create a connection. Existing connections keep their own settings — edit a connection to change it.</Callout>
      <SectionCard
        title="New connection defaults"
        actions={
          <Button variant="outline" disabled={restoring || form.dirty} title={form.dirty ? "Save or discard your changes first" : undefined} onClick={() => void restore()}>
            Restore defaults
          </Button>
        }
      >
        <SettingRow
          label={preferenceDefinitions["connections.useTls"].label}
          description="Turns on TLS/SSL in the connection form."
          takesEffect={preferenceDefinitions["connections.useTls"].takesEffect}
          control={<Switch aria-label={preferenceDefinitions["connections.useTls"].label} checked={tls.value} onCheckedChange={(checked) => void tls.save(checked)} />}
          status={<SaveState status={tls.status} />}
        />
        {(Object.keys(FIELDS) as ("timeout" | "pool")[]).map((field) => {
          const key = FIELDS[field];
          const definition = preferenceDefinitions[key];
          const id = field === "timeout" ? "connection-timeout-input" : "connection-pool-input";
          return (
            <SettingRow key={field} label={definition.label} labelFor={id} description={DESCRIPTIONS[key]} takesEffect={definition.takesEffect}>
              <Input id={id} inputMode="numeric" value={form.draft[field]} aria-invalid={!!form.fieldErrors[field]} onChange={(event) => form.setField(field, event.target.value)} />
              <span>{definition.unit}</span>
              <p className="tw-settings-row__hint">{`${definition.min}–${definition.max} ${definition.unit} · default ${definition.defaultValue}`}</p>
              {form.fieldErrors[field] ? <p className="tw-field-error" role="alert">{form.fieldErrors[field]}</p> : null}
            </SettingRow>
          );
        })}
      </SectionCard>
      <SaveBar dirty={form.dirty} saving={form.saving} error={form.saveError} save={() => void form.submit()} discard={form.discard} justSaved={form.justSaved} />
    </>
  );
}

export function ConnectionDefaultsPage() {
  return (
    <PreferencesGate>
      <ConnectionDefaults />
    </PreferencesGate>
  );
}
