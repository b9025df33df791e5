import { useState, type FormEvent } from "react";
import { FormField } from "../features/settings/auth/FormField.tsx";
import { Alert } from "../shared/ui/Alert.tsx";
import { Button } from "../shared/ui/Button.tsx";
import { Card, CardContent, CardHeader, CardTitle } from "../shared/ui/Card.tsx";
import { authService } from "../shared/cloud/authService.ts";
import { isApiRequestError } from "../shared/cloud/errors.ts";
import { takeQuery } from "../shared/routing/readOnceQuery.ts";
import { navigate } from "../shared/routing/router.ts";
import { toast } from "../shared/toast/toastCenter.ts";

export const RESET_TEXTS = {
  title: "Choose a new password",
  text: "Enter and confirm your new password below.",
  password: "New password",
  confirm: "Confirm new password",
  placeholder: "••••••••",
  submit: "Reset password",
  sending: "Resetting…",
  back: "Back to sign in",
  invalidLink: "This reset link is invalid or has expired. Please request a new one.",
  tooShort: "Password must be at least 8 characters long",
  tooLong: "Password must be 128 characters or fewer",
  mismatch: "Passwords do not match",
  doneTitle: "Password reset",
  doneFallback: "You can now sign in with your new password.",
  failedTitle: "Could not reset password",
  failedFallback: "This reset link is invalid or has expired.",
} as const;
export const MIN_PASSWORD = 8;
export const MAX_PASSWORD = 128;

// Read once at load: the link's token must not stay in the address or history.
let linkQuery: URLSearchParams | null = null;
function resetLink(): { token: string | null; email: string | null } {
  linkQuery ??= takeQuery();
  return { token: linkQuery.get("token"), email: linkQuery.get("email") };
}

export function resetPasswordProblem(token: string | null, email: string | null, password: string, confirm: string): string | null {
  if (!token || !email) return RESET_TEXTS.invalidLink;
  if (password.length < MIN_PASSWORD) return RESET_TEXTS.tooShort;
  if (password.length > MAX_PASSWORD) return RESET_TEXTS.tooLong;
  if (password !== confirm) return RESET_TEXTS.mismatch;
  return null;
}

export default function ResetPasswordPage() {
  const [{ token, email }] = useState(resetLink);
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [sending, setSending] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const found = resetPasswordProblem(token, email, password, confirm);
    setProblem(found);
    if (found || !token || !email) return;
    setSending(true);
    try {
      const reply = await authService.confirmPasswordReset(email, token, password);
      toast({ title: RESET_TEXTS.doneTitle, description: typeof reply.message === "string" && reply.message ? reply.message : RESET_TEXTS.doneFallback });
      navigate("/auth");
    } catch (error) {
      toast({
        title: RESET_TEXTS.failedTitle,
        description: (isApiRequestError(error) && error.message) || RESET_TEXTS.failedFallback,
        variant: "destructive",
      });
    } finally {
      setSending(false);
    }
  };

  return (
    <main className="auth-page" data-testid="reset-password-page">
      <Card>
        <CardHeader>
          <CardTitle>{RESET_TEXTS.title}</CardTitle>
          <p>{RESET_TEXTS.text}</p>
        </CardHeader>
        <CardContent>
          <form className="auth-form" onSubmit={(e) => void submit(e)} noValidate>
            {problem && <Alert variant="destructive">{problem}</Alert>}
            <FormField id="reset-new" label={RESET_TEXTS.password} type="password" autoComplete="new-password" maxLength={MAX_PASSWORD} placeholder={RESET_TEXTS.placeholder} value={password} onValue={setPassword} />
            <FormField id="reset-confirm" label={RESET_TEXTS.confirm} type="password" autoComplete="new-password" maxLength={MAX_PASSWORD} placeholder={RESET_TEXTS.placeholder} value={confirm} onValue={setConfirm} />
            <Button type="submit" disabled={sending}>
              {sending ? RESET_TEXTS.sending : RESET_TEXTS.submit}
            </Button>
            <a href="/auth" onClick={(e) => (e.preventDefault(), navigate("/auth"))}>
              {RESET_TEXTS.back}
            </a>
          </form>
        </CardContent>
      </Card>
    </main>
  );
}
