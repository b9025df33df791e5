import { useEffect, useRef, useState } from "react";
import {
  appVersion,
  checkForUpdate,
  desktopUpdateChannel,
  desktopUpdateLastCheck,
  desktopUpdateStatus,
  isDesktopApp,
  onNativeEvent,
  type UpdateCheckRecord,
  type UpdateInfo,
} from "../../../../shared/native/index.ts";
import { openDownloadPage } from "../../../../shared/site/siteSettings.ts";
import { classifyUpdateError, updateErrorText, updateProgressPercent, type UpdateErrorClass } from "../../updates/api/updateErrors.ts";
import { useUpdateInstaller } from "../../updates/api/useUpdateInstaller.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { RestartDialog } from "../../updates/RestartDialog.tsx";
import { UpdateProgressBar } from "../../updates/UpdateProgressBar.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { formatDateTime } from "../account/sessionDisplay.ts";

const CHANNELS: Record<string, { name: string; detail: string }> = {
  stable: { name: "Stable", detail: "Released versions of Tarnwick." },
  internal: { name: "Internal", detail: "Pre-release builds for testing." },
};

function lastCheckedText(record: UpdateCheckRecord | null, offer: UpdateInfo | null): string {
  if (!record) return "Not checked yet during this session. Tarnwick also checks automatically every day.";
  const when = formatDateTime(new Date(record.checkedAt).toISOString()) ?? "";
  if (record.outcome === "available") return `${when} — version ${offer?.version ?? record.availableVersion ?? ""} is available.`;
  if (record.outcome === "upToDate") return `${when} — you're up to date.`;
  return `${when} — the check failed.`;
}

export function UpdatesPage() {
  const desktop = isDesktopApp();
  const installer = useUpdateInstaller(desktop);
  const [version, setVersion] = useState<string | null>(null);
  const [channel, setChannel] = useState<string | null>(null);
  const [offer, setOffer] = useState<UpdateInfo | null>(null);
  const [record, setRecord] = useState<UpdateCheckRecord | null>(null);
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState<UpdateErrorClass | null>(null);
  const [restartOpen, setRestartOpen] = useState(false);
  const live = useRef(true);

  const reloadRecord = () =>
    desktopUpdateLastCheck().then(
      (next) => live.current && setRecord(next),
      () => undefined,
    );

  useEffect(() => {
    live.current = true;
    const stops: (() => void)[] = [];
    void Promise.allSettled([
      appVersion().then((v) => live.current && setVersion(v)),
      desktopUpdateChannel().then((c) => live.current && setChannel(c)),
      desktopUpdateStatus().then((o) => live.current && setOffer(o)),
    ]).then(reloadRecord);
    const follow = (promise: Promise<() => void>) =>
      promise.then(
        (stop) => (live.current ? stops.push(stop) : stop()),
        () => undefined,
      );
    void follow(
      onNativeEvent("desktop-update-available", (next) => {
        setOffer(next);
        void reloadRecord();
      }),
    );
    void follow(
      onNativeEvent("desktop-update-cleared", () => {
        setOffer(null);
        void reloadRecord();
      }),
    );
    return () => {
      live.current = false;
      for (const stop of stops) stop();
    };
  }, []);

  const check = async () => {
    setChecking(true);
    setCheckError(null);
    try {
      setOffer(await checkForUpdate());
    } catch (error) {
      setCheckError(classifyUpdateError(updateErrorText(error), "check"));
    } finally {
      setChecking(false);
      void reloadRecord();
    }
  };

  const installing = installer.phase !== "idle";
  const installError = installer.error?.kind === "install" ? installer.error : null;
  const shownError = installError ?? checkError;
  const recordNote = !shownError && record?.outcome === "error" && record.error ? classifyUpdateError(record.error, "check") : null;
  const percent = updateProgressPercent(installer.progress);
  const channelInfo = channel ? CHANNELS[channel] : undefined;
  const busy = checking || installing;

  return (
    <SectionCard title="Software updates" description="The version of Tarnwick installed on this computer and the updates available for it.">
      <h4>About this app</h4>
      <dl className="tw-definitions">
        <dt>Version</dt>
        <dd>{version ? `Tarnwick ${version}` : "—"}</dd>
        <dt>Release channel</dt>
        <dd>
          {channelInfo?.name ?? channel ?? "—"}
          <small>{`${channelInfo ? channelInfo.detail : ""} Set when this copy of Tarnwick was built; it can't be changed here.`.trim()}</small>
        </dd>
      </dl>
      <h4>Software updates</h4>
      <p>{`Last checked: ${lastCheckedText(record, offer)}`}</p>
      {offer ? (
        <div className="tw-update-offer" data-testid="update-offer">
          <strong>{`Tarnwick ${offer.version} is available` + (offer.mandatory ? " — this update is required" : "")}</strong>
          <p>{`You are on ${offer.currentVersion}.`}</p>
          {offer.notes ? <pre className="tw-update-notes">{offer.notes}</pre> : null}
          {!offer.canSelfInstall ? <p>This installation is updated from the download page.</p> : null}
        </div>
      ) : null}
      {installing ? (
        <>
          <p>{percent === null ? "Downloading and verifying…" : `Downloading and verifying… ${percent}%`}</p>
          <UpdateProgressBar progress={installer.progress} />
        </>
      ) : null}
      {shownError ? (
        <div role="alert" className="tw-callout tw-callout--danger">
          <strong>{shownError.summary}</strong>
          <p>{shownError.action}</p>
        </div>
      ) : null}
      {installer.error?.kind === "save" ? <p role="alert">{installer.error.message}</p> : null}
      {recordNote ? (
        <p role="note">
          {recordNote.summary} {recordNote.action}
        </p>
      ) : null}
      <div className="tw-update-buttons">
        {offer?.canSelfInstall ? (
          <Button disabled={busy} onClick={() => setRestartOpen(true)}>
            {installing ? "Updating…" : "Restart to update…"}
          </Button>
        ) : null}
        {offer && !offer.canSelfInstall ? (
          <Button disabled={busy} onClick={() => void openDownloadPage()}>
            Open download page
          </Button>
        ) : null}
        <Button variant="outline" disabled={busy} onClick={() => void check()}>
          {checking ? "Checking…" : checkError ? "Try again" : "Check for updates"}
        </Button>
        {shownError?.offerDownload && !(offer && !offer.canSelfInstall) ? (
          <Button variant="outline" onClick={() => void openDownloadPage()}>
            Open download page
          </Button>
        ) : null}
      </div>
      {offer ? <RestartDialog offer={offer} installer={installer} open={restartOpen} onOpenChange={setRestartOpen} /> : null}
    </SectionCard>
  );
}
