import { useCallback, useEffect, useRef, useState } from "react";
import { checkMongoshBinary, downloadMongoshBinary } from "../native/commands.ts";
import { onNativeEvent, type MongoshDownloadProgress } from "../native/events.ts";
import { ensureMongoshUsable, formatBytes, formatPercent } from "./shellSettingsService.ts";
import { Alert } from "../ui/Alert.tsx";
import { Button } from "../ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/Dialog.tsx";
import { Progress } from "../ui/Progress.tsx";

export const REQUIRED_TEXTS = {
  title: "MongoDB Shell Required",
  checking: "Checking MongoDB Shell installation...",
  checkingHint: "This will only take a moment",
  notReady: "MongoDB Shell is not ready. Retry after the local backend has started.",
  notFound: "MongoDB Shell Not Found",
  notFoundBody: "Install MongoDB Shell here to run scripts. Tarnwick will download and configure it for you.",
  notFoundHint: "Click below to download and install MongoDB Shell automatically.",
  download: "Download MongoDB Shell",
  downloading: "Downloading...",
  cancel: "Cancel",
  finish: "Finish MongoDB Shell Setup",
  finishBody: "MongoDB Shell is downloaded. Retry setup after the local backend has started.",
  finishHint: "Retry to connect the installed shell to Tarnwick.",
  retry: "Retry Setup",
  progressTitle: "Downloading MongoDB Shell",
  downloadFailed: "Could not finish MongoDB Shell setup. Retry when the backend and network are available.",
  ready: "MongoDB Shell is Ready",
  readyBody: "The MongoDB Shell is installed and ready to use.",
  continue: "Continue",
  errorTitle: "Installation Error",
  listenerFailed: "Failed to set up download progress listener",
} as const;

type Phase = "checking" | "missing" | "unusable" | "downloading" | "ready";

export interface MongoshRequiredDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSuccess?: () => void;
}

/** Finds, downloads and confirms mongosh for the Shell tab. */
export function MongoshRequiredDialog({ open, onOpenChange, onSuccess }: MongoshRequiredDialogProps) {
  const [phase, setPhase] = useState<Phase>("checking");
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<MongoshDownloadProgress | null>(null);
  const live = useRef(true);

  const succeed = useCallback(() => {
    setPhase("ready");
    onSuccess?.();
    onOpenChange(false);
  }, [onOpenChange, onSuccess]);

  const check = useCallback(async () => {
    setPhase("checking");
    setError(null);
    try {
      const status = await checkMongoshBinary();
      if (!status.installed) {
        if (live.current) setPhase("missing");
        return;
      }
      await ensureMongoshUsable(status);
      if (live.current) succeed();
    } catch {
      if (!live.current) return;
      setPhase("unusable");
      setError(REQUIRED_TEXTS.notReady);
    }
  }, [succeed]);

  useEffect(() => {
    live.current = true;
    if (!open) return;
    let unlisten: (() => void) | null = null;
    onNativeEvent("mongosh-download-progress", (payload) => setProgress(payload))
      .then((stop) => {
        if (live.current) unlisten = () => void stop();
        else void stop();
      })
      .catch(() => setError(REQUIRED_TEXTS.listenerFailed));
    // Opening starts the check; its state changes are the point.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void check();
    return () => {
      live.current = false;
      unlisten?.();
    };
  }, [open, check]);

  const download = async () => {
    setPhase("downloading");
    setError(null);
    try {
      const status = await downloadMongoshBinary();
      if (!status.installed || !status.path) throw new Error(REQUIRED_TEXTS.downloadFailed);
      await ensureMongoshUsable(status);
      if (live.current) succeed();
    } catch {
      if (!live.current) return;
      setPhase("missing");
      setError(REQUIRED_TEXTS.downloadFailed);
    } finally {
      if (live.current) setProgress(null);
    }
  };

  const percent = typeof progress?.progress === "number" ? progress.progress : 0;
  const heading =
    phase === "ready" ? REQUIRED_TEXTS.ready : phase === "unusable" ? REQUIRED_TEXTS.finish : phase === "checking" ? REQUIRED_TEXTS.checking : REQUIRED_TEXTS.notFound;

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{REQUIRED_TEXTS.title}</DialogTitle>
          <DialogDescription asChild>
            <div>
              <p>{heading}</p>
              {phase === "checking" && <p>{REQUIRED_TEXTS.checkingHint}</p>}
              {(phase === "missing" || phase === "downloading") && (
                <>
                  <p>{REQUIRED_TEXTS.notFoundBody}</p>
                  <p>{REQUIRED_TEXTS.notFoundHint}</p>
                </>
              )}
              {phase === "unusable" && (
                <>
                  <p>{REQUIRED_TEXTS.finishBody}</p>
                  <p>{REQUIRED_TEXTS.finishHint}</p>
                </>
              )}
              {phase === "ready" && <p>{REQUIRED_TEXTS.readyBody}</p>}
            </div>
          </DialogDescription>
        </DialogHeader>
        {phase === "downloading" && progress && (
          <section aria-label={REQUIRED_TEXTS.progressTitle}>
            <p>{REQUIRED_TEXTS.progressTitle}</p>
            <p data-testid="mongosh-download-percent">{formatPercent(percent)}</p>
            <Progress value={percent} label={REQUIRED_TEXTS.progressTitle} />
            <p>
              {formatBytes(progress.downloaded)} / {formatBytes(progress.total_size ?? 0)}
            </p>
          </section>
        )}
        {error && (
          <Alert variant="destructive">
            <strong>{REQUIRED_TEXTS.errorTitle}</strong>
            <p>{error}</p>
          </Alert>
        )}
        <DialogFooter>
          {phase === "ready" ? (
            <Button onClick={() => onOpenChange(false)}>{REQUIRED_TEXTS.continue}</Button>
          ) : (
            <>
              <Button variant="outline" onClick={() => onOpenChange(false)}>
                {REQUIRED_TEXTS.cancel}
              </Button>
              {phase === "unusable" && <Button onClick={() => void check()}>{REQUIRED_TEXTS.retry}</Button>}
              {(phase === "missing" || phase === "downloading") && (
                <Button disabled={phase === "downloading"} onClick={() => void download()}>
                  {phase === "downloading" ? REQUIRED_TEXTS.downloading : REQUIRED_TEXTS.download}
                </Button>
              )}
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
