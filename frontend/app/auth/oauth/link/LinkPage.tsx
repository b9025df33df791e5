import { useState, type FormEvent } from "react";
import { FormField } from "../../../features/settings/auth/FormField.tsx";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Card } from "../../../shared/ui/Card.tsx";
import { navigate } from "../../../shared/routing/router.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { PENDING_KEYS, readPending, removePending } from "../../../state/auth/pendingKeys.ts";
import { RequiresPending } from "../RequiresPending.tsx";
import { routeExchangeResult } from "../../../state/auth/routeExchange.ts";

export const LINK_TEXTS = {
  heading: "Link your account",
  text: (email: string | null) =>
    `An account already exists for ${email || "this email"}. Enter your password to link the provider securely.`,
  password: "Password",
  submit: "Link provider",
  sending: "Linking...",
  cancel: "Cancel",
} as const;

function LinkForm({ pendingToken }: { pendingToken: string }) {
  const { confirmOAuthLink, loading, error } = useAuthStore();
  const [password, setPassword] = useState("");
  const email = readPending(PENDING_KEYS.linkEmail);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    try {
      const result = await confirmOAuthLink({ oauthLinkPendingToken: pendingToken, password });
      if (result.kind === "2fa") routeExchangeResult(result);
      else removePending(PENDING_KEYS.link, PENDING_KEYS.linkEmail);
    } catch {
      // the store's error is shown
    }
  };
  const cancel = () => {
    removePending(PENDING_KEYS.link, PENDING_KEYS.linkEmail);
    navigate("/auth", { replace: true });
  };

  return (
    <main className="auth-page" data-testid="oauth-link-page">
      <Card>
        <form className="auth-form" onSubmit={(e) => void submit(e)} noValidate>
          <h1>{LINK_TEXTS.heading}</h1>
          <p>{LINK_TEXTS.text(email)}</p>
          {error && <Alert variant="destructive">{error}</Alert>}
          <FormField id="oauth-link-password" label={LINK_TEXTS.password} type="password" autoComplete="current-password" value={password} onValue={setPassword} />
          <Button type="submit" disabled={loading}>
            {loading ? LINK_TEXTS.sending : LINK_TEXTS.submit}
          </Button>
          <Button variant="outline" onClick={cancel}>
            {LINK_TEXTS.cancel}
          </Button>
        </form>
      </Card>
    </main>
  );
}

export default function LinkPage() {
  return <RequiresPending keyName={PENDING_KEYS.link}>{(token) => <LinkForm pendingToken={token} />}</RequiresPending>;
}
