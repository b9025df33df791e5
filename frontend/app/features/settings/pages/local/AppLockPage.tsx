import { useId, useState } from "react";
import {
  changeMasterPassword,
  disableAppLock,
  enableAppLock,
  getAppLockStatus,
  validateMasterPassword,
} from "../../../../state/appLock/appLockClient.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { PasswordInput } from "../../../../shared/ui/PasswordInput.tsx";
import { announce } from "../announce.ts";
import { StrengthMeter } from "../account/StrengthMeter.tsx";
import { Callout } from "../kit/Callout.tsx";
import { settingsErrorText } from "../kit/errorText.ts";
import { LoadError } from "../kit/LoadError.tsx";
import { Pill } from "../kit/Pill.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";
import { useSettingsLoader } from "../kit/useSettingsLoader.ts";

type Mode = "enable" | "change" | "disable";
const TITLES: Record<Mode, string> = { enable: "Turn on app lock", change: "Change master password", disable: "Turn off app lock" };
const SUBMITS: Record<Mode, string> = { enable: "Turn on", change: "Change password", disable: "Turn off" };
const DONE: Record<Mode, string> = {
  enable: "App lock is on. Tarnwick will ask for the master password next time it starts.",
  change: "Master password changed.",
  disable: "App lock is off.",
};

export interface AppLockDraft {
  current: string;
  next: string;
  confirm: string;
}

/** The first failing field and its message, in field order. */
export function checkAppLockForm(mode: Mode, draft: AppLockDraft): { field: keyof AppLockDraft; message: string } | null {
  if (mode !== "enable" && draft.current === "") return { field: "current", message: "Enter the current master password." };
  if (mode === "disable") return null;
  const invalid = validateMasterPassword(draft.next);
  if (invalid) return { field: "next", message: invalid };
  if (draft.confirm === "") return { field: "confirm", message: "Re-enter the new master password." };
  if (draft.confirm !== draft.next) return { field: "confirm", message: "The passwords don’t match." };
  return null;
}

function AppLockForm({ mode, onDone, onCancel }: { mode: Mode; onDone: (message: string) => void; onCancel: () => void }) {
  const [draft, setDraft] = useState<AppLockDraft>({ current: "", next: "", confirm: "" });
  const [problem, setProblem] = useState<{ field: keyof AppLockDraft | "other"; message: string } | null>(null);
  const [sending, setSending] = useState(false);
  const ids = { current: useId(), next: useId(), confirm: useId() };
  const field = (name: keyof AppLockDraft, label: string) => (
    <>
      <label htmlFor={ids[name]}>{label}</label>
      <PasswordInput id={ids[name]} value={draft[name]} onChange={(event) => setDraft({ ...draft, [name]: event.target.value })} />
      {problem?.field === name ? <p className="tw-field-error" role="alert">{problem.message}</p> : null}
    </>
  );
  const submit = async () => {
    const found = checkAppLockForm(mode, draft);
    if (found) {
      setProblem(found);
      document.getElementById(ids[found.field])?.focus();
      return;
    }
    setSending(true);
    try {
      if (mode === "enable") await enableAppLock(draft.next);
      else if (mode === "change") await changeMasterPassword(draft.current, draft.next);
      else await disableAppLock(draft.current);
      onDone(DONE[mode]);
    } catch (error) {
      const message = settingsErrorText(error, "Couldn't update app lock.");
      setProblem({ field: "other", message });
      announce(message, "assertive");
    } finally {
      setSending(false);
    }
  };
  return (
    <form
      className="tw-app-lock-form"
      aria-label={TITLES[mode]}
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <h4>{TITLES[mode]}</h4>
      {mode !== "enable" ? field("current", "Current master password") : null}
      {mode !== "disable" ? (
        <>
          {field("next", "New master password")}
          <p className="tw-settings-row__hint">8–128 characters. Use something different from your account password.</p>
          <StrengthMeter password={draft.next} />
          {field("confirm", "Confirm new master password")}
        </>
      ) : (
        <p>Tarnwick will open without a password on this computer.</p>
      )}
      {problem?.field === "other" ? <Callout tone="danger">{problem.message}</Callout> : null}
      <Button type="submit" variant={mode === "disable" ? "destructive" : "default"} disabled={sending}>
        {SUBMITS[mode]}
      </Button>
      <Button type="button" variant="outline" disabled={sending} onClick={onCancel}>
        Cancel
      </Button>
    </form>
  );
}

export function AppLockPage() {
  const status = useSettingsLoader(() => getAppLockStatus(), "Couldn't read the app lock status.");
  const [mode, setMode] = useState<Mode | null>(null);
  const [done, setDone] = useState<string | null>(null);
  if (status.loading && !status.data) return <SkeletonRows label="Loading app lock status" />;
  if (status.error || !status.data) return <LoadError title="Couldn't read the app lock status" message={status.error ?? ""} onRetry={() => void status.reload()} />;
  const on = status.data.enabled;
  return (
    <>
      <SectionCard title="App lock" description="Ask for a master password each time Tarnwick opens on this computer.">
        <SettingRow
          label="Master password"
          description={on ? "Tarnwick asks for the master password when it starts." : "Anyone who can use this computer account can open Tarnwick without a password."}
          takesEffect="The next time Tarnwick starts on this computer"
          control={
            <>
              {on ? <Pill tone="success">On</Pill> : <Pill>Off</Pill>}
              {on ? (
                <>
                  <Button variant="outline" disabled={mode !== null} onClick={() => setMode("change")}>
                    Change password
                  </Button>
                  <Button variant="outline" disabled={mode !== null} onClick={() => setMode("disable")}>
                    Turn off
                  </Button>
                </>
              ) : (
                <Button disabled={mode !== null} onClick={() => setMode("enable")}>
                  Turn on
                </Button>
              )}
            </>
          }
          status={done ? <span className="tw-save-state tw-save-state--ok">{done}</span> : null}
        >
          {mode ? (
            <AppLockForm
              mode={mode}
              onCancel={() => setMode(null)}
              onDone={(message) => {
                setMode(null);
                setDone(message);
                announce(message);
                void status.reload();
              }}
            />
          ) : null}
        </SettingRow>
      </SectionCard>
      <SectionCard title="How app lock works">
        <p>
          <strong>It’s a launch lock, not encryption.</strong> It stops someone from opening Tarnwick on this computer without the master password. It doesn’t encrypt
          your files, and it doesn’t replace your computer’s own login or disk encryption.
        </p>
        <p>
          <strong>While locked</strong>, Tarnwick doesn’t start its local database service, read your saved sign-in, or run the MongoDB Shell.
        </p>
        <p>
          <strong>Forgot the master password?</strong> Choose <strong>Reset local data</strong> on the lock screen. It removes what Tarnwick keeps on this computer —
          local connections, local settings, the bundled MongoDB Shell, your saved sign-in and the lock itself — and restarts. Your account, synced preferences and
          connections saved to your account aren’t affected; sign in again afterwards.
        </p>
      </SectionCard>
    </>
  );
}
