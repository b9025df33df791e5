import { useEffect, useRef, useState } from "react";
import { isDesktopApp } from "../../../shared/native/bridge.ts";
import { checkBackendBinary, checkMongoshBinary, downloadMongoshBinary } from "../../../shared/native/commands.ts";
import { onNativeEvent } from "../../../shared/native/events.ts";
import { ensureMongoshUsable, formatPercent } from "../../../shared/shellSettings/shellSettingsService.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { TarnwickMark } from "../../../shared/ui/TarnwickMark.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Progress } from "../../../shared/ui/Progress.tsx";
import { CheckIcon } from "../../../shared/ui/icons.tsx";

export const ONBOARDING_TEXTS = {
  title: "Tarnwick Onboarding",
  intro: "Let's set up your environment to get you started quickly.",
  steps: ["Shell", "Finish"],
  shellHeading: "MongoDB Shell",
  shellBody: "MongoDB Shell (mongosh) is required for some advanced features.",
  checking: "Checking installation...",
  installed: "MongoDB Shell is already installed!",
  missing: "MongoDB Shell is not installed.",
  install: "Install MongoDB Shell",
  downloading: "Downloading MongoDB Shell...",
  done: "MongoDB Shell installed successfully!",
  failed: "Failed to install Mongosh. Please try again later.",
  finalHeading: "Final Setup",
  finalBody: "You're all set — Tarnwick is ready to go.",
  finalHint: "Everything's ready — click Get Started.",
  back: "Back",
  next: "Next",
  start: "Get Started",
} as const;

type ShellState = "checking" | "installed" | "missing" | "downloading" | "done";

/** The first-run set-up shown by the sign-in gate: mongosh, then a finish step. */
export function OnboardingDialog({ isOpen, onComplete }: { isOpen: boolean; onComplete: () => void }) {
  const [step, setStep] = useState(0);
  const [shell, setShell] = useState<ShellState>("checking");
  const [percent, setPercent] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const backendConfirmed = useRef(false);
  const checked = useRef(false);

  useEffect(() => {
    useAuthStore.getState().setInOnboarding(true);
    if (isDesktopApp()) {
      checkBackendBinary()
        .then((status) => (backendConfirmed.current = status.installed))
        .catch(() => (backendConfirmed.current = false));
    }
    return () => {
      if (!backendConfirmed.current) useAuthStore.getState().setInOnboarding(false);
    };
  }, []);

  useEffect(() => {
    if (step !== 0 || checked.current) return;
    checked.current = true;
    void (async () => {
      try {
        const status = await checkMongoshBinary();
        if (!status.installed) return setShell("missing");
        await ensureMongoshUsable(status);
        setShell("installed");
      } catch {
        setShell("missing");
      }
    })();
  }, [step]);

  const install = async () => {
    setShell("downloading");
    setError(null);
    const stop = await onNativeEvent("mongosh-download-progress", (payload) => {
      if (typeof payload.progress === "number") setPercent(payload.progress);
    }).catch(() => null);
    try {
      const status = await downloadMongoshBinary();
      await ensureMongoshUsable(status);
      setPercent(100);
      setShell("done");
    } catch {
      setError(ONBOARDING_TEXTS.failed);
      setShell("missing");
    } finally {
      void stop?.();
    }
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onComplete()}>
      <DialogContent aria-describedby={undefined} className="tw-onboarding">
        <DialogTitle className="tw-sr-only">{ONBOARDING_TEXTS.title}</DialogTitle>
        <header>
          <TarnwickMark />
          <p>{ONBOARDING_TEXTS.intro}</p>
          <ol className="tw-onboarding__steps">
            {ONBOARDING_TEXTS.steps.map((name, index) => (
              <li key={name} aria-current={index === step ? "step" : undefined} data-done={index < step}>
                <span>{index < step ? <CheckIcon /> : index + 1}</span> {name}
              </li>
            ))}
          </ol>
        </header>
        {/* a new key per step restarts the body's fade-in */}
        <section key={step} className="tw-onboarding__body">
          {step === 0 ? (
            <>
              <h3>{ONBOARDING_TEXTS.shellHeading}</h3>
              <p>{ONBOARDING_TEXTS.shellBody}</p>
              {shell === "checking" && <p>{ONBOARDING_TEXTS.checking}</p>}
              {shell === "installed" && <p>{ONBOARDING_TEXTS.installed}</p>}
              {shell === "missing" && (
                <>
                  <p>{ONBOARDING_TEXTS.missing}</p>
                  <Button onClick={() => void install()}>{ONBOARDING_TEXTS.install}</Button>
                </>
              )}
              {shell === "downloading" && (
                <>
                  <p>{ONBOARDING_TEXTS.downloading}</p>
                  <p>{formatPercent(percent)}</p>
                  <Progress value={percent} label={ONBOARDING_TEXTS.downloading} />
                </>
              )}
              {shell === "done" && <p>{ONBOARDING_TEXTS.done}</p>}
            </>
          ) : (
            <>
              <h3>{ONBOARDING_TEXTS.finalHeading}</h3>
              <p>{ONBOARDING_TEXTS.finalBody}</p>
              <p>{ONBOARDING_TEXTS.finalHint}</p>
              {error && <p role="alert">{error}</p>}
            </>
          )}
        </section>
        <DialogFooter>
          {step === 1 && (
            <Button variant="outline" onClick={() => setStep(0)}>
              {ONBOARDING_TEXTS.back}
            </Button>
          )}
          {step === 0 ? (
            <Button onClick={() => setStep(1)}>{ONBOARDING_TEXTS.next}</Button>
          ) : (
            <Button onClick={onComplete}>{ONBOARDING_TEXTS.start}</Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
