import { useEffect, useState } from "react";
import { accountSecurityService, sessionService } from "../../account/api/accountServices.ts";
import { dropReauthCache, withReauth } from "../../account/api/reauth.ts";
import { applySession } from "../../../../shared/cloud/client.ts";
import { preferenceDefinitions, type IdleMinutes } from "../../../../state/preferences/preferenceDefinitions.ts";
import { useAuthStore } from "../../../../state/authStore.ts";
import { useUserSettingsStore } from "../../../../state/userSettingsStore.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { announce } from "../announce.ts";
import { ConfirmActionDialog } from "../kit/ConfirmActionDialog.tsx";
import { EmptyState } from "../kit/EmptyState.tsx";
import { LoadError } from "../kit/LoadError.tsx";
import { Pill } from "../kit/Pill.tsx";
import { SaveState } from "../kit/SaveState.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";
import { usePreferenceSetting } from "../kit/usePreferenceSetting.ts";
import { useSettingsLoader } from "../kit/useSettingsLoader.ts";
import { PasswordDialog } from "./PasswordDialog.tsx";
import { SignInMethodsCard } from "./SignInMethodsCard.tsx";
import { TwoFactorCard } from "./TwoFactorCard.tsx";
import { arrangeSessions, eventDetail, eventTitle, formatDateTime, KIND_NAMES, sessionDescription, sessionLabel } from "./sessionDisplay.ts";
import type { AccountSession } from "../../account/api/accountServices.ts";

const IDLE_CHOICES: { value: IdleMinutes; label: string }[] = [
  { value: 0, label: "Never" },
  { value: 15, label: "After 15 minutes" },
  { value: 30, label: "After 30 minutes" },
  { value: 60, label: "After 1 hour" },
];
const hourMinute = (at: Date) => at.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });

function IdleRow() {
  const definition = preferenceDefinitions["session.idleTimeoutMinutes"];
  const idle = usePreferenceSetting("session.idleTimeoutMinutes");
  const envelope = useUserSettingsStore((s) => s.envelope);
  const loadError = useUserSettingsStore((s) => s.loadError);
  let control;
  if (envelope)
    control = (
      <select aria-label={definition.label} value={idle.value} onChange={(event) => void idle.save(Number(event.target.value) as IdleMinutes)}>
        {IDLE_CHOICES.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
    );
  else if (loadError)
    control = (
      <LoadError title="Couldn't load this preference" message={loadError.message || "Check your connection and try again."} onRetry={() => void useUserSettingsStore.getState().load()} />
    );
  else control = <SkeletonRows />;
  return (
    <SettingRow
      label={definition.label}
      description="Sign out automatically when Tarnwick hasn’t been used for this long."
      takesEffect={definition.takesEffect}
      control={control}
      status={<SaveState status={idle.status} />}
    />
  );
}

/** `changes` counts the operations that ended sessions here; each one shows in the list at once. */
function SessionList({ twoFactorEnabled, changes }: { twoFactorEnabled: boolean; changes: number }) {
  const sessions = useSettingsLoader(() => sessionService.listMySessions(), "Couldn't load your sessions.");
  const { reload } = sessions;
  useEffect(() => {
    if (changes > 0) void reload();
  }, [changes, reload]);
  const [target, setTarget] = useState<AccountSession | null>(null);
  const { active, ended } = arrangeSessions(sessions.data ?? []);
  const row = (session: AccountSession) => (
    <li key={session.id} className="tw-session-row">
      <div>
        <strong>{sessionLabel(session)}</strong> <Pill>{KIND_NAMES[session.kind] ?? session.kind}</Pill>
        {session.current ? <Pill tone="info">This session</Pill> : null}
        <p>{sessionDescription(session)}</p>
      </div>
      {!session.endedAt && !session.current ? (
        <Button variant="outline" size="sm" onClick={() => setTarget(session)}>
          Sign out
        </Button>
      ) : null}
    </li>
  );
  let body;
  if (sessions.loading && !sessions.data) body = <SkeletonRows label="Loading sessions" />;
  else if (sessions.error) body = <LoadError title="Couldn't load your sessions" message={sessions.error} onRetry={() => void sessions.reload()} />;
  else if (active.length + ended.length === 0) body = <EmptyState title="No sessions to show" />;
  else
    body = (
      <>
        <ul>{active.map(row)}</ul>
        {ended.length > 0 ? (
          <>
            <h4>Recently ended</h4>
            <ul>{ended.map(row)}</ul>
          </>
        ) : null}
      </>
    );
  const label = target ? sessionLabel(target) : "";
  return (
    <SectionCard
      title="Sessions"
      description="Where your account is signed in now, and sessions that ended recently."
      actions={
        <Button variant="outline" size="sm" onClick={() => void sessions.reload()}>
          Refresh
        </Button>
      }
    >
      {body}
      <ConfirmActionDialog
        open={target !== null}
        onOpenChange={(open) => !open && setTarget(null)}
        title="Sign out this session?"
        description={`${label} is signed out right away. Unsaved work there may be lost.`}
        details={<p>You stay signed in here.</p>}
        confirmLabel="Sign out"
        pendingLabel="Signing out…"
        destructive
        action={async () => {
          const id = target!.id;
          await withReauth({ description: `Confirm it’s you to sign out ${label}.`, twoFactorEnabled }, (token) => sessionService.revokeSession(id, token));
          announce(`${label} was signed out.`);
          void sessions.reload();
        }}
      />
    </SectionCard>
  );
}

function SecurityActivity() {
  const events = useSettingsLoader(() => accountSecurityService.listSecurityEvents(20), "Couldn't load recent security activity.");
  let body;
  if (events.loading && !events.data) body = <SkeletonRows label="Loading security activity" />;
  else if (events.error) body = <LoadError title="Couldn't load security activity" message={events.error} onRetry={() => void events.reload()} />;
  else if ((events.data ?? []).length === 0)
    body = <EmptyState title="No security activity yet" description="Password changes, two-factor changes, linked accounts and signed-out sessions will appear here." />;
  else
    body = (
      <ul>
        {events.data!.map((event) => (
          <li key={event.id} className="tw-security-event">
            <div>
              <strong>{eventTitle(event)}</strong>
              <p>{eventDetail(event)}</p>
            </div>
            <time>{formatDateTime(event.createdAt)}</time>
          </li>
        ))}
      </ul>
    );
  return (
    <SectionCard
      title="Recent security activity"
      description="The last 20 changes to how you sign in. We also email you about each one."
      actions={
        <Button variant="outline" size="sm" onClick={() => void events.reload()}>
          Refresh
        </Button>
      }
    >
      {body}
    </SectionCard>
  );
}

export function SecurityPage() {
  const profileTwoFactor = useAuthStore((s) => s.user?.twoFactorEnabled === true);
  const status = useSettingsLoader(() => accountSecurityService.getTwoFactorStatus(), "Couldn't load your two-factor status.");
  const twoFactorEnabled = typeof status.data?.enabled === "boolean" ? status.data.enabled : profileTwoFactor;
  const [passwordOpen, setPasswordOpen] = useState(false);
  const [passwordChangedAt, setPasswordChangedAt] = useState<Date | null>(null);
  const [othersOpen, setOthersOpen] = useState(false);
  const [othersAt, setOthersAt] = useState<Date | null>(null);

  return (
    <>
      <SectionCard title="Password">
        <SettingRow
          label="Account password"
          description="8–128 characters. Changing it signs out your other sessions; you stay signed in here."
          takesEffect="Immediately, on every device"
          control={<Button onClick={() => setPasswordOpen(true)}>Change password</Button>}
          status={
            passwordChangedAt ? (
              <span className="tw-save-state tw-save-state--ok">{`Password changed at ${hourMinute(passwordChangedAt)}. Your other sessions were signed out.`}</span>
            ) : null
          }
        />
      </SectionCard>
      <TwoFactorCard status={status} enabled={twoFactorEnabled} />
      <SignInMethodsCard twoFactorEnabled={twoFactorEnabled} />
      <SectionCard title="Sessions" description="Changing your password or signing out other sessions ends every session except this one. Resetting a forgotten password by email ends all sessions.">
        <IdleRow />
        <SettingRow
          label="Other sessions"
          description="Sign out of Tarnwick on every other browser and computer. You stay signed in here."
          takesEffect="Immediately; other devices are asked to sign in again"
          control={
            <Button variant="outline" onClick={() => setOthersOpen(true)}>
              Sign out all other sessions
            </Button>
          }
          status={othersAt ? <span className="tw-save-state tw-save-state--ok">{`Other sessions were signed out at ${hourMinute(othersAt)}.`}</span> : null}
        />
      </SectionCard>
      <SessionList twoFactorEnabled={twoFactorEnabled} changes={(passwordChangedAt ? 1 : 0) + (othersAt?.getTime() ?? 0) + (passwordChangedAt?.getTime() ?? 0)} />
      <SecurityActivity />
      <PasswordDialog open={passwordOpen} onOpenChange={setPasswordOpen} onChanged={setPasswordChangedAt} />
      <ConfirmActionDialog
        open={othersOpen}
        onOpenChange={setOthersOpen}
        title="Sign out all other sessions?"
        description="Every other browser and computer signed in to your account is signed out. Unsaved work there may be lost."
        details={<p>You stay signed in here.</p>}
        confirmLabel="Sign out others"
        pendingLabel="Signing out…"
        destructive
        action={async () => {
          const reply = await withReauth({ description: "Confirm it’s you to sign out all your other sessions.", twoFactorEnabled }, (token) =>
            accountSecurityService.revokeOtherSessions(token),
          );
          await applySession(reply);
          dropReauthCache();
          setOthersAt(new Date());
          announce("All other sessions were signed out. You’re still signed in here.");
        }}
      />
    </>
  );
}
