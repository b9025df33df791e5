import { useState, type FormEvent } from "react";
import { FormField } from "../../../features/settings/auth/FormField.tsx";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Card } from "../../../shared/ui/Card.tsx";
import { useAuthStore } from "../../../state/authStore.ts";
import { PENDING_KEYS, removePending } from "../../../state/auth/pendingKeys.ts";
import { RequiresPending } from "../RequiresPending.tsx";

export const OAUTH_2FA_TEXTS = {
  heading: "Two-factor authentication",
  text: "Enter the 6-digit code from your authenticator app.",
  code: "Code",
  submit: "Verify",
  sending: "Verifying...",
} as const;

function TwoFactorForm({ twoFactorToken }: { twoFactorToken: string }) {
  const { verify2FAService, loading, error } = useAuthStore();
  const [code, setCode] = useState("");
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    await verify2FAService(code, twoFactorToken);
    if (!useAuthStore.getState().error) removePending(PENDING_KEYS.twoFactor);
  };
  return (
    <main className="auth-page" data-testid="oauth-2fa-page">
      <Card>
        <form className="auth-form" onSubmit={(e) => void submit(e)} noValidate>
          <h1>{OAUTH_2FA_TEXTS.heading}</h1>
          <p>{OAUTH_2FA_TEXTS.text}</p>
          {error && <Alert variant="destructive">{error}</Alert>}
          <FormField id="oauth-2fa-code" label={OAUTH_2FA_TEXTS.code} autoComplete="one-time-code" inputMode="numeric" value={code} onValue={setCode} />
          <Button type="submit" disabled={loading}>
            {loading ? OAUTH_2FA_TEXTS.sending : OAUTH_2FA_TEXTS.submit}
          </Button>
        </form>
      </Card>
    </main>
  );
}

export default function TwoFactorPage() {
  return <RequiresPending keyName={PENDING_KEYS.twoFactor}>{(token) => <TwoFactorForm twoFactorToken={token} />}</RequiresPending>;
}
