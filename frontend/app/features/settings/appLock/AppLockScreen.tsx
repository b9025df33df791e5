import { useEffect, useRef, useState, type FormEvent } from "react";
import { frontendLogger } from "../../../shared/diagnostics/frontendLogger.ts";
import { errorText } from "../../../shared/native/index.ts";
import { parseRetryAfterSeconds, unlockApp } from "../../../state/appLock/appLockClient.ts";
import { resetApplication } from "../../../state/appLock/resetApplication.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import { PasswordInput } from "../../../shared/ui/PasswordInput.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";

export const LOCK_TEXTS = {
  heading: "Tarnwick is locked",
  intro: "Enter your master password to open Tarnwick on this computer.",
  passwordLabel: "Master password",
  unlock: "Unlock",
  unlocking: "Unlocking…",
  tryAgainIn: (seconds: number) => `Try again in ${seconds}s`,
  forgot: "Forgot your master password?",
  empty: "Enter your master password.",
  resetHeading: "Reset Tarnwick on this computer",
  resetIntro:
    "Your master password can't be recovered. To use Tarnwick again, reset its local data on this computer. The app lock doesn't encrypt your files, so this only removes them.",
  deletedHeading: "Deleted from this computer",
  deleted: [
    "Connections saved only on this computer, with their saved passwords and encryption key",
    "Local app settings, such as a custom mongosh path",
    "The MongoDB Shell (mongosh) that Tarnwick downloaded",
    "Open tabs, drafts and other workspace state kept in the app",
    "Your saved sign-in, so you'll sign in again",
    "The app lock and its master password",
  ],
  keptHeading: "Kept",
  kept: [
    "Your Tarnwick cloud account",
    "Connections saved to the cloud",
    "Your organization, its members and connections shared with you",
    "Files you exported or saved elsewhere on this computer",
  ],
  restarts: "Tarnwick restarts when the reset is done.",
  confirmWord: "RESET",
  resetting: "Resetting local data… Tarnwick will restart.",
  back: "Back",
  resetButton: "Reset and restart",
} as const;

const COUNTDOWN_TICK_MS = 1000;

export interface AppLockScreenProps {
  onUnlocked: () => void;
  /** Resets the local data; the program restarts when it succeeds. */
  reset?: () => Promise<void>;
}

export function AppLockScreen({ onUnlocked, reset = resetApplication }: AppLockScreenProps) {
  const [mode, setMode] = useState<"unlock" | "reset">("unlock");
  const switched = useRef(false);
  const unlockHeading = useRef<HTMLHeadingElement>(null);
  const resetHeading = useRef<HTMLHeadingElement>(null);
  // A failed reset has already wiped what the page kept; going back reloads it.
  const [pageWiped, setPageWiped] = useState(false);

  useEffect(() => {
    if (!switched.current) return;
    (mode === "unlock" ? unlockHeading : resetHeading).current?.focus();
  }, [mode]);

  const show = (next: "unlock" | "reset") => {
    switched.current = true;
    setMode(next);
  };

  return (
    <div className="lock-screen">
      <section className="lock-screen__card">
        {mode === "unlock" ? (
          <UnlockForm headingRef={unlockHeading} onUnlocked={onUnlocked} onForgot={() => show("reset")} />
        ) : (
          <ResetForm
            headingRef={resetHeading}
            reset={reset}
            onFailed={() => setPageWiped(true)}
            onBack={() => (pageWiped ? window.location.reload() : show("unlock"))}
          />
        )}
      </section>
    </div>
  );
}

function UnlockForm({
  headingRef,
  onUnlocked,
  onForgot,
}: {
  headingRef: React.RefObject<HTMLHeadingElement | null>;
  onUnlocked: () => void;
  onForgot: () => void;
}) {
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [secondsLeft, setSecondsLeft] = useState(0);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (secondsLeft <= 0) return;
    const timer = setTimeout(() => setSecondsLeft((s) => s - 1), COUNTDOWN_TICK_MS);
    return () => clearTimeout(timer);
  }, [secondsLeft]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || secondsLeft > 0) return;
    if (password === "") {
      setError(LOCK_TEXTS.empty);
      return;
    }
    setBusy(true);
    setError("");
    try {
      await unlockApp(password);
      frontendLogger.info("APP_LOCK", "Unlocked");
      setPassword("");
      setBusy(false);
      onUnlocked();
    } catch (failure) {
      const text = errorText(failure);
      setError(text);
      setSecondsLeft(parseRetryAfterSeconds(text) ?? 0);
      setPassword("");
      setBusy(false);
      requestAnimationFrame(() => field.current?.focus());
    }
  };

  return (
    <form onSubmit={submit} noValidate>
      <h1 ref={headingRef} tabIndex={-1} className="lock-screen__heading">
        {LOCK_TEXTS.heading}
      </h1>
      <p>{LOCK_TEXTS.intro}</p>
      <Label htmlFor="master-password">{LOCK_TEXTS.passwordLabel}</Label>
      <PasswordInput
        id="master-password"
        ref={field}
        autoFocus
        autoComplete="current-password"
        value={password}
        disabled={busy}
        onChange={(e) => setPassword(e.target.value)}
      />
      <p role="alert" className="lock-screen__error">
        {error}
      </p>
      <Button type="submit" disabled={busy || secondsLeft > 0}>
        {busy ? (
          <>
            <Spinner size="sm" variant="white" label={LOCK_TEXTS.unlocking} /> {LOCK_TEXTS.unlocking}
          </>
        ) : secondsLeft > 0 ? (
          LOCK_TEXTS.tryAgainIn(secondsLeft)
        ) : (
          LOCK_TEXTS.unlock
        )}
      </Button>
      <Button variant="link" disabled={busy} onClick={onForgot}>
        {LOCK_TEXTS.forgot}
      </Button>
    </form>
  );
}

function ResetForm({
  headingRef,
  reset,
  onFailed,
  onBack,
}: {
  headingRef: React.RefObject<HTMLHeadingElement | null>;
  reset: () => Promise<void>;
  onFailed: () => void;
  onBack: () => void;
}) {
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const ready = confirmation === LOCK_TEXTS.confirmWord && !busy;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    setBusy(true);
    setError("");
    try {
      // Success restarts the program, so the form just stays busy.
      await reset();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
      onFailed();
    }
  };

  return (
    <form onSubmit={submit} noValidate>
      <h1 ref={headingRef} tabIndex={-1} className="lock-screen__heading">
        {LOCK_TEXTS.resetHeading}
      </h1>
      <p>{LOCK_TEXTS.resetIntro}</p>
      <h2>{LOCK_TEXTS.deletedHeading}</h2>
      <ul>
        {LOCK_TEXTS.deleted.map((item) => (
          <li key={item}>{item}</li>
        ))}
      </ul>
      <h2>{LOCK_TEXTS.keptHeading}</h2>
      <ul>
        {LOCK_TEXTS.kept.map((item) => (
          <li key={item}>{item}</li>
        ))}
      </ul>
      <p>{LOCK_TEXTS.restarts}</p>
      <Label htmlFor="reset-confirmation">
        Type <code>{LOCK_TEXTS.confirmWord}</code> to confirm
      </Label>
      <Input
        id="reset-confirmation"
        value={confirmation}
        autoComplete="off"
        spellCheck={false}
        autoCapitalize="characters"
        disabled={busy}
        onChange={(e) => setConfirmation(e.target.value)}
      />
      <p role="alert" className="lock-screen__error">
        {error}
      </p>
      {busy ? <p role="status">{LOCK_TEXTS.resetting}</p> : null}
      <div className="lock-screen__actions">
        <Button variant="outline" disabled={busy} onClick={onBack}>
          {LOCK_TEXTS.back}
        </Button>
        <Button type="submit" variant="destructive" disabled={!ready}>
          {LOCK_TEXTS.resetButton}
        </Button>
      </div>
    </form>
  );
}
