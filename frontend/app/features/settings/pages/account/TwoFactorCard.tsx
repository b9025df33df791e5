import { lazy, Suspense, useState } from "react";
import { accountSecurityService, type TwoFactorEnrollment, type TwoFactorStatus } from "../../account/api/accountServices.ts";
import { ReauthCancelledError, withReauth } from "../../account/api/reauth.ts";
import { isApiRequestError } from "../../../../shared/cloud/errors.ts";
import { useAuthStore } from "../../../../state/authStore.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../../shared/ui/Dialog.tsx";
import { announce } from "../announce.ts";
import { Callout } from "../kit/Callout.tsx";
import { ConfirmActionDialog } from "../kit/ConfirmActionDialog.tsx";
import { settingsErrorText } from "../kit/errorText.ts";
import { LoadError } from "../kit/LoadError.tsx";
import { Pill } from "../kit/Pill.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";
import { BackupCodesPanel } from "./BackupCodesPanel.tsx";
import { backupCodesPillText, backupCodesPillTone, TWO_FACTOR_TEXTS } from "./twoFactorRules.ts";

const TwoFactorEnrollDialog = lazy(() => import("./TwoFactorEnrollDialog.tsx"));

export function setUserTwoFactor(enabled: boolean): void {
  useAuthStore.setState((state) => (state.user ? { user: { ...state.user, twoFactorEnabled: enabled } } : {}));
}

export interface TwoFactorCardProps {
  status: { data: TwoFactorStatus | null; error: string | null; loading: boolean; reload: () => Promise<void> };
  enabled: boolean;
}

export function TwoFactorCard({ status, enabled }: TwoFactorCardProps) {
  const email = useAuthStore((s) => (typeof s.user?.email === "string" ? s.user.email : null));
  const [enrollment, setEnrollment] = useState<TwoFactorEnrollment | null>(null);
  const [starting, setStarting] = useState(false);
  const [rowMessage, setRowMessage] = useState<string | null>(null);
  const [cardMessage, setCardMessage] = useState<string | null>(null);
  const [discardError, setDiscardError] = useState<string | null>(null);
  const [confirmNewCodes, setConfirmNewCodes] = useState(false);
  const [confirmTurnOff, setConfirmTurnOff] = useState(false);
  const [newCodes, setNewCodes] = useState<string[] | null>(null);
  const [newCodesSaved, setNewCodesSaved] = useState(false);

  const setUp = async () => {
    setRowMessage(null);
    setStarting(true);
    try {
      const started = await withReauth({ description: "Confirm it’s you to set up two-factor authentication.", twoFactorEnabled: false }, (token) =>
        accountSecurityService.startTwoFactorEnrollment(token),
      );
      setCardMessage(null);
      setEnrollment(started);
    } catch (error) {
      if (error instanceof ReauthCancelledError) return;
      if (isApiRequestError(error) && error.code === "TWO_FACTOR_ALREADY_ENABLED") void status.reload();
      const message = settingsErrorText(error, "Couldn't start two-factor setup.");
      setRowMessage(message);
      announce(message, "assertive");
    } finally {
      setStarting(false);
    }
  };

  const discard = async () => {
    setDiscardError(null);
    try {
      await accountSecurityService.cancelTwoFactorEnrollment();
      announce(TWO_FACTOR_TEXTS.discarded);
      void status.reload();
    } catch (error) {
      const message = settingsErrorText(error, TWO_FACTOR_TEXTS.discardFailed);
      setDiscardError(message);
      announce(message, "assertive");
    }
  };

  const closeEnrollment = () => {
    setEnrollment(null);
    void status.reload();
  };

  let body;
  if (status.loading && !status.data) body = <SkeletonRows label="Loading two-factor status" />;
  else if (status.error && !status.data)
    body = <LoadError title="Couldn't load two-factor authentication" message={status.error} onRetry={() => void status.reload()} />;
  else {
    const pending = !enabled && status.data?.pendingEnrollment === true;
    const remaining = status.data?.backupCodesRemaining ?? 0;
    body = (
      <>
        {cardMessage ? <Callout tone="warning">{cardMessage}</Callout> : null}
        <SettingRow
          label="Authenticator app"
          description={
            enabled
              ? "You’ll be asked for a 6-digit code each time you sign in. A backup code works if your device isn’t available."
              : "Use an app such as 1Password, Google Authenticator or Microsoft Authenticator."
          }
          takesEffect="Your next sign-in, on every device"
          control={
            <>
              {enabled ? <Pill tone="success">On</Pill> : <Pill>Off</Pill>}
              {enabled ? (
                <Button variant="outline" onClick={() => setConfirmTurnOff(true)}>
                  Turn off
                </Button>
              ) : (
                <Button disabled={starting} onClick={() => void setUp()}>
                  {pending ? "Start setup again" : "Set up"}
                </Button>
              )}
            </>
          }
          status={rowMessage ? <p className="tw-field-error" role="alert">{rowMessage}</p> : null}
        />
        {pending ? (
          <Callout
            tone="info"
            action={
              <Button variant="outline" size="sm" onClick={() => void discard()}>
                Discard
              </Button>
            }
          >
            An unfinished setup was started earlier. Starting again replaces it with a new key.
          </Callout>
        ) : null}
        {discardError ? <p className="tw-field-error" role="alert">{discardError}</p> : null}
        {enabled ? (
          <SettingRow
            label="Backup codes"
            description="One-time codes for signing in without your authenticator app. Each set has 10 codes; creating a new set replaces the old one."
            takesEffect="Immediately — old codes stop working when you create new ones"
            control={
              <>
                <Pill tone={backupCodesPillTone(remaining)}>{backupCodesPillText(remaining)}</Pill>
                <Button variant="outline" onClick={() => setConfirmNewCodes(true)}>
                  Create new codes
                </Button>
              </>
            }
          >
            {remaining <= 0 ? <Callout tone="warning">You have no backup codes left. Create a new set so you can still sign in if you lose your device.</Callout> : null}
          </SettingRow>
        ) : null}
      </>
    );
  }

  return (
    <SectionCard title="Two-factor authentication" description="Ask for a code from your authenticator app, in addition to your password, when you sign in.">
      <div data-testid="two-factor-section">{body}</div>
      {enrollment ? (
        <Suspense fallback={null}>
          <TwoFactorEnrollDialog
            enrollment={enrollment}
            email={email}
            onClose={closeEnrollment}
            onStartAgain={() => {
              setEnrollment(null);
              void setUp();
            }}
            onTurnedOn={() => setUserTwoFactor(true)}
            onOnWithoutCodes={() => {
              setEnrollment(null);
              setCardMessage(TWO_FACTOR_TEXTS.onWithoutCodes);
              announce(TWO_FACTOR_TEXTS.onWithoutCodes, "assertive");
              void status.reload();
            }}
          />
        </Suspense>
      ) : null}
      <ConfirmActionDialog
        open={confirmNewCodes}
        onOpenChange={setConfirmNewCodes}
        title="Create new backup codes?"
        description="Your current backup codes stop working as soon as the new set is created."
        confirmLabel="Continue"
        pendingLabel="Creating…"
        action={async () => {
          const reply = await withReauth(
            {
              description: "Creating new backup codes needs your password and a code from your authenticator app (or a backup code).",
              twoFactorEnabled: true,
              requireMfa: true,
            },
            (token) => accountSecurityService.regenerateBackupCodes(token),
          );
          setNewCodesSaved(false);
          setNewCodes(reply.backupCodes ?? []);
          setCardMessage(null);
          announce(TWO_FACTOR_TEXTS.newCodes);
          void status.reload();
        }}
      />
      <ConfirmActionDialog
        open={confirmTurnOff}
        onOpenChange={setConfirmTurnOff}
        title="Turn off two-factor authentication?"
        description="You’ll sign in with just your password, and your remaining backup codes stop working."
        details={<p>Next you’ll confirm with your password and an authenticator or backup code.</p>}
        confirmLabel="Continue"
        pendingLabel="Turning off…"
        destructive
        action={async () => {
          await withReauth(
            {
              description: "Turning off two-factor authentication needs your password and a code from your authenticator app (or a backup code).",
              twoFactorEnabled: true,
              requireMfa: true,
              confirmLabel: "Turn off",
            },
            (token) => accountSecurityService.disableTwoFactor(token),
          );
          setUserTwoFactor(false);
          setCardMessage(null);
          announce(TWO_FACTOR_TEXTS.turnedOff);
          void status.reload();
        }}
      />
      <Dialog open={newCodes !== null} onOpenChange={(open) => !open && newCodesSaved && setNewCodes(null)}>
        <DialogContent
          onInteractOutside={(event) => event.preventDefault()}
          onEscapeKeyDown={(event) => {
            if (!newCodesSaved) event.preventDefault();
          }}
        >
          <DialogHeader>
            <DialogTitle>Your new backup codes</DialogTitle>
            <DialogDescription>Your previous codes no longer work.</DialogDescription>
          </DialogHeader>
          <BackupCodesPanel codes={newCodes ?? []} email={email} acknowledged={newCodesSaved} onAcknowledgedChange={setNewCodesSaved} />
          <DialogFooter>
            <Button disabled={!newCodesSaved} onClick={() => setNewCodes(null)}>
              Done
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </SectionCard>
  );
}
