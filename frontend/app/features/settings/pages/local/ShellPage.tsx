import { useId, useState } from "react";
import { checkMongoshBinary, uninstallMongoshBinary, type BinaryStatus } from "../../../../shared/native/commands.ts";
import { shellSettingsService, type MongoshSource, type ShellSettings } from "../../../../shared/shellSettings/shellSettingsService.ts";
import { MongoshRequiredDialog } from "../../../../shared/shellSettings/MongoshRequiredDialog.tsx";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Input } from "../../../../shared/ui/Input.tsx";
import { Switch } from "../../../../shared/ui/Switch.tsx";
import { announce } from "../announce.ts";
import { ConfirmActionDialog } from "../kit/ConfirmActionDialog.tsx";
import { settingsErrorText } from "../kit/errorText.ts";
import { LoadError } from "../kit/LoadError.tsx";
import { Pill, type PillTone } from "../kit/Pill.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";
import { useSettingsLoader } from "../kit/useSettingsLoader.ts";

export const SOURCE_LABELS: Record<MongoshSource, { label: string; tone: PillTone; description: string }> = {
  bundled: { label: "Bundled", tone: "success", description: "The copy of mongosh Tarnwick installed for you." },
  custom: { label: "Custom path", tone: "info", description: "A mongosh binary you chose." },
  system: { label: "System", tone: "neutral", description: "mongosh found on your system PATH." },
  none: { label: "Not found", tone: "warning", description: "No mongosh binary is available, so the Shell tab can’t start." },
};

export const SHELL_PAGE_TEXTS = {
  loading: "Loading MongoDB Shell settings",
  readFailed: "Couldn't read MongoDB Shell settings",
  mayBeStarting: " The local Tarnwick service may still be starting.",
  checkFailed: "Couldn't check the bundled shell",
  installed: "MongoDB Shell installed",
  removed: "Bundled MongoDB Shell removed",
  pathSaved: "MongoDB Shell path saved",
  pathFallback: "Couldn't use that path.",
  cleared: "Custom path cleared",
  clearFailed: "Couldn't clear the custom path.",
  persistentOn: "Persistent shell sessions on",
  persistentOff: "Persistent shell sessions off",
  persistentFailed: "Couldn't change persistent shell sessions.",
} as const;

const READ_FALLBACK = "Couldn't read MongoDB Shell settings from the local service.";

/** Settings › MongoDB Shell: the binary in use, the bundled copy, a custom path and sessions. */
export function ShellPage() {
  const settings = useSettingsLoader<ShellSettings>(() => shellSettingsService.getSettings(), READ_FALLBACK);
  const bundled = useSettingsLoader<BinaryStatus>(() => checkMongoshBinary(), SHELL_PAGE_TEXTS.checkFailed);
  const [installing, setInstalling] = useState(false);
  const [uninstalling, setUninstalling] = useState(false);
  const [draft, setDraft] = useState<string | null>(null);
  const [pathError, setPathError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [persistent, setPersistent] = useState<boolean | null>(null);
  const pathId = useId();
  const reloadBoth = () => Promise.all([settings.reload(), bundled.reload()]);

  if ((settings.loading && !settings.data) || (bundled.loading && !bundled.data && !bundled.error)) return <SkeletonRows label={SHELL_PAGE_TEXTS.loading} />;
  if (settings.error || !settings.data) {
    return <LoadError title={SHELL_PAGE_TEXTS.readFailed} message={`${settings.error ?? ""}${SHELL_PAGE_TEXTS.mayBeStarting}`} onRetry={() => void settings.reload()} />;
  }
  const { mongosh } = settings.data;
  const source = SOURCE_LABELS[mongosh.source];
  const saved = mongosh.customPath;
  const field = draft ?? saved ?? "";
  const edited = draft !== null && draft !== (saved ?? "");

  const savePath = async () => {
    setSaving(true);
    setPathError(null);
    try {
      await shellSettingsService.updateMongoshPath(field);
      setDraft(null);
      announce(SHELL_PAGE_TEXTS.pathSaved);
      await settings.reload();
    } catch (error) {
      setPathError(settingsErrorText(error, SHELL_PAGE_TEXTS.pathFallback));
    } finally {
      setSaving(false);
    }
  };
  const clearPath = async () => {
    setSaving(true);
    try {
      await shellSettingsService.updateMongoshPath(null);
      announce(SHELL_PAGE_TEXTS.cleared);
      await settings.reload();
    } catch {
      announce(SHELL_PAGE_TEXTS.clearFailed, "assertive");
    } finally {
      setSaving(false);
    }
  };
  const uninstall = async () => {
    const ownPath = bundled.data?.path ?? null;
    await uninstallMongoshBinary();
    // a custom path that points at the removed copy would leave the shell on nothing
    if (ownPath !== null && saved === ownPath) await shellSettingsService.updateMongoshPath(null);
    announce(SHELL_PAGE_TEXTS.removed);
    await reloadBoth();
  };
  const switchPersistent = async (enabled: boolean) => {
    setPersistent(enabled);
    try {
      await shellSettingsService.setPersistentSessions(enabled);
      announce(enabled ? SHELL_PAGE_TEXTS.persistentOn : SHELL_PAGE_TEXTS.persistentOff);
      await settings.reload();
    } catch {
      announce(SHELL_PAGE_TEXTS.persistentFailed, "assertive");
    } finally {
      setPersistent(null);
    }
  };

  return (
    <div className="tw-settings-page">
      <SectionCard title="Shell in use" description="The mongosh binary the Shell tab runs on this computer.">
        <SettingRow label="Source" description={source.description} control={<Pill tone={source.tone}>{source.label}</Pill>} />
        <SettingRow label="Binary" control={<code>{mongosh.effectivePath ?? "None"}</code>} />
        <SettingRow label="Version" control={<span>{mongosh.version ?? "Unknown"}</span>} />
      </SectionCard>
      <SectionCard title="Bundled MongoDB Shell" description="Tarnwick can download and manage its own copy of mongosh.">
        {bundled.error || !bundled.data ? (
          <LoadError title={SHELL_PAGE_TEXTS.checkFailed} message={bundled.error ?? ""} onRetry={() => void bundled.reload()} />
        ) : (
          <SettingRow
            label="Bundled copy"
            description={bundled.data.installed && bundled.data.path ? `Installed at ${bundled.data.path}` : "Not installed. Install it to use the Shell tab without setting up mongosh yourself."}
            takesEffect="New Shell tabs; open Shell tabs keep their current session"
            status={bundled.data.installed ? <Pill tone="success">Installed</Pill> : <Pill>Not installed</Pill>}
            control={
              bundled.data.installed ? (
                <Button variant="outline" onClick={() => setUninstalling(true)}>
                  Uninstall
                </Button>
              ) : (
                <Button onClick={() => setInstalling(true)}>Install</Button>
              )
            }
          />
        )}
      </SectionCard>
      <SectionCard title="Custom mongosh" description="Use a mongosh you installed yourself instead of the bundled copy.">
        <SettingRow
          label="Path to mongosh"
          labelFor={pathId}
          description="A full path to the mongosh executable, the folder that contains it, or just “mongosh” to use the one on your PATH. Leave empty to use the bundled copy."
          takesEffect="When you save — open Shell tabs restart with the new binary"
          control={
            <form
              onSubmit={(event) => {
                event.preventDefault();
                void savePath();
              }}
            >
              <Input
                id={pathId}
                className="tw-mono"
                placeholder="/usr/local/bin/mongosh"
                spellCheck={false}
                value={field}
                aria-invalid={pathError !== null}
                onChange={(event) => {
                  setDraft(event.target.value);
                  setPathError(null);
                }}
              />
              <Button type="submit" disabled={saving || !edited}>
                Save
              </Button>
              {saved !== null && (
                <Button type="button" variant="outline" disabled={saving || edited} onClick={() => void clearPath()}>
                  Clear
                </Button>
              )}
            </form>
          }
        >
          {pathError ? (
            <p role="alert" className="tw-field-error">
              {pathError}
            </p>
          ) : null}
          <p>{saved !== null ? "Saved path is checked when you save." : "No custom path set."}</p>
        </SettingRow>
      </SectionCard>
      <SectionCard title="Sessions">
        <SettingRow
          label="Persistent shell sessions"
          description="Keep a mongosh process running for each Shell tab so variables and cursors carry over between commands. Idle sessions close automatically. Turning this off closes open shell sessions."
          takesEffect="Immediately, for every Shell tab on this computer"
          control={
            <Switch
              aria-label="Persistent shell sessions"
              checked={persistent ?? settings.data.persistentSessions}
              disabled={persistent !== null}
              onCheckedChange={(enabled) => void switchPersistent(enabled)}
            />
          }
        />
      </SectionCard>
      <MongoshRequiredDialog
        open={installing}
        onOpenChange={setInstalling}
        onSuccess={() => {
          announce(SHELL_PAGE_TEXTS.installed);
          void reloadBoth();
        }}
      />
      <ConfirmActionDialog
        open={uninstalling}
        onOpenChange={setUninstalling}
        title="Uninstall the bundled MongoDB Shell?"
        description="Tarnwick removes its copy of mongosh from this computer. Close open Shell tabs first — a running shell can block the removal on Windows."
        details={<p>You can install it again at any time.</p>}
        confirmLabel="Uninstall"
        pendingLabel="Uninstalling…"
        destructive
        action={uninstall}
      />
    </div>
  );
}
