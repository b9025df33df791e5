import { useState, type FormEvent } from "react";
import { AccountTypeField } from "../../../features/settings/auth/AccountTypeField.tsx";
import { FormField } from "../../../features/settings/auth/FormField.tsx";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Card } from "../../../shared/ui/Card.tsx";
import { useAuthStore } from "../../../state/authStore.ts";
import { PENDING_KEYS, removePending } from "../../../state/auth/pendingKeys.ts";
import { RequiresPending } from "../RequiresPending.tsx";

export const OAUTH_REGISTER_TEXTS = {
  heading: "Complete your registration",
  text: "Please set a password to finish creating your account.",
  fullName: "Full name (optional)",
  organizationName: "Organization name",
  password: "Password",
  confirm: "Confirm password",
  submit: "Complete registration",
  sending: "Submitting...",
  mismatch: "Passwords do not match",
  orgRequired: "Organization name is required",
} as const;
const T = OAUTH_REGISTER_TEXTS;

function RegisterForm({ pendingToken }: { pendingToken: string }) {
  const { completeOAuthRegistration, loading, error } = useAuthStore();
  const [accountType, setAccountType] = useState<"individual" | "organization">("individual");
  const [fullName, setFullName] = useState("");
  const [organizationName, setOrganizationName] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [local, setLocal] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setLocal(null);
    if (!password || password !== confirm) return setLocal(T.mismatch);
    if (accountType === "organization" && !organizationName.trim()) return setLocal(T.orgRequired);
    try {
      await completeOAuthRegistration({
        oauthPendingToken: pendingToken,
        password,
        ...(fullName.trim() ? { fullName: fullName.trim() } : {}),
        accountType,
        ...(accountType === "organization" ? { organizationName: organizationName.trim() } : {}),
      });
      removePending(PENDING_KEYS.registration);
    } catch {
      // the store's error is shown
    }
  };

  const shown = local ?? error;
  return (
    <main className="auth-page" data-testid="oauth-register-page">
      <Card>
        <form className="auth-form" onSubmit={(e) => void submit(e)} noValidate>
          <h1>{T.heading}</h1>
          <p>{T.text}</p>
          {shown && <Alert variant="destructive">{shown}</Alert>}
          <AccountTypeField idPrefix="oauth-register" value={accountType} onValue={setAccountType} />
          <FormField id="oauth-register-name" label={T.fullName} value={fullName} onValue={setFullName} />
          {accountType === "organization" && (
            <FormField id="oauth-register-org" label={T.organizationName} value={organizationName} onValue={setOrganizationName} />
          )}
          <FormField id="oauth-register-password" label={T.password} type="password" autoComplete="new-password" value={password} onValue={setPassword} />
          <FormField id="oauth-register-confirm" label={T.confirm} type="password" autoComplete="new-password" value={confirm} onValue={setConfirm} />
          <Button type="submit" disabled={loading}>
            {loading ? T.sending : T.submit}
          </Button>
        </form>
      </Card>
    </main>
  );
}

export default function RegisterPage() {
  return <RequiresPending keyName={PENDING_KEYS.registration}>{(token) => <RegisterForm pendingToken={token} />}</RequiresPending>;
}
