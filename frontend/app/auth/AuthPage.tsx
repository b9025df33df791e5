// The sign-in page: sign-in (with its second step), sign-up and the reset request.
import { useEffect, useState, type FormEvent } from "react";
import { BOT_CHECK_TEXTS, rewordBotCheckError, useBotCheck } from "../features/settings/auth/BotCheckField.tsx";
import { AccountTypeField } from "../features/settings/auth/AccountTypeField.tsx";
import { FormField } from "../features/settings/auth/FormField.tsx";
import { ProviderButtons } from "../features/settings/auth/ProviderButtons.tsx";
import { TarnwickMark } from "../shared/ui/TarnwickMark.tsx";
import { Alert } from "../shared/ui/Alert.tsx";
import { Button } from "../shared/ui/Button.tsx";
import { desktopHandoff } from "../state/auth/desktopHandoff.ts";
import { DESKTOP_CLIENT } from "../shared/cloud/config.ts";
import { toast } from "../shared/toast/toastCenter.ts";
import { useAuthStore } from "../state/authStore.ts";
import { AUTH_PAGE_TEXTS as T } from "./authTexts.ts";
import { OnboardingDialog } from "../features/settings/shellSetup/OnboardingDialog.tsx";

type Panel = "sign-in" | "sign-up" | "reset";

function ErrorAlert({ local }: { local: string | null }) {
  const stored = useAuthStore((s) => s.error);
  const text = rewordBotCheckError(local ?? stored);
  return text ? <Alert variant="destructive">{text}</Alert> : null;
}

function SwitchLine({ text, action, onClick }: { text: string; action: string; onClick: () => void }) {
  return (
    <p className="auth-switch">
      {text}{" "}
      <Button variant="link" onClick={onClick}>
        {action}
      </Button>
    </p>
  );
}

function SignInPanel({ show }: { show: (panel: Panel) => void }) {
  const { login, verify2FAService, loading, error } = useAuthStore();
  const botCheck = useBotCheck("login", error);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [twoFactorToken, setTwoFactorToken] = useState<string | null>(null);
  const [local, setLocal] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setLocal(null);
    if (twoFactorToken !== null) {
      await verify2FAService(code, twoFactorToken);
      return;
    }
    if (botCheck.enabled && !botCheck.token) {
      setLocal(BOT_CHECK_TEXTS.waiting);
      return;
    }
    const result = await login(email, password, botCheck.token ?? undefined);
    if (result.requires2FA) setTwoFactorToken(result.tempToken);
  };

  return (
    <form className="auth-form" onSubmit={(e) => void submit(e)} noValidate>
      <TarnwickMark />
      <h1>{T.signIn.heading}</h1>
      <p>{T.signIn.text}</p>
      <ErrorAlert local={local} />
      {twoFactorToken === null ? (
        <>
          <FormField id="sign-in-email" label={T.signIn.email} type="email" autoComplete="email" placeholder={T.signIn.emailPlaceholder} value={email} onValue={setEmail} />
          <FormField id="sign-in-password" label={T.signIn.password} type="password" autoComplete="current-password" placeholder={T.signIn.password} value={password} onValue={setPassword} />
          <div className="auth-form__aside">
            <Button variant="link" onClick={() => show("reset")}>
              {T.signIn.forgot}
            </Button>
          </div>
          {botCheck.field}
          <Button type="submit" disabled={loading}>
            {loading ? T.signIn.sending : T.signIn.submit}
          </Button>
        </>
      ) : (
        <>
          <FormField id="sign-in-code" label={T.signIn.code} autoComplete="one-time-code" inputMode="numeric" placeholder={T.signIn.codePlaceholder} value={code} onValue={setCode} />
          <Button type="submit" disabled={loading}>
            {T.signIn.verify}
          </Button>
        </>
      )}
      {twoFactorToken === null && (
        <>
          <div className="auth-divider">{T.signIn.or}</div>
          <ProviderButtons intent="login" />
          <SwitchLine text={T.signIn.noAccount} action={T.signIn.signUp} onClick={() => show("sign-up")} />
        </>
      )}
    </form>
  );
}

function SignUpPanel({ show }: { show: (panel: Panel) => void }) {
  const { register, loading, successMessage, error } = useAuthStore();
  const botCheck = useBotCheck("register", error);
  const [accountType, setAccountType] = useState<"individual" | "organization">("individual");
  const [fullName, setFullName] = useState("");
  const [organizationName, setOrganizationName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [local, setLocal] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setLocal(null);
    if (botCheck.enabled && !botCheck.token) return setLocal(BOT_CHECK_TEXTS.waiting);
    if (password !== confirm) return setLocal(T.signUp.mismatch);
    if (!email.trim() || !fullName.trim() || !password) return setLocal(T.signUp.missing);
    if (accountType === "organization" && !organizationName.trim()) return setLocal(T.signUp.orgRequired);
    const reply = await register({
      email: email.trim(),
      fullName: fullName.trim(),
      password,
      accountType,
      ...(accountType === "organization" ? { organizationName: organizationName.trim() } : {}),
      ...(botCheck.token ? { turnstileToken: botCheck.token } : {}),
    });
    if (reply) {
      setFullName("");
      setOrganizationName("");
      setEmail("");
      setPassword("");
      setConfirm("");
      setAccountType("individual");
      botCheck.reset();
    }
  };

  return (
    <form className="auth-form" onSubmit={(e) => void submit(e)} noValidate>
      <TarnwickMark />
      <h1>{T.signUp.heading}</h1>
      <p>{T.signUp.text}</p>
      <ErrorAlert local={local} />
      {successMessage && <Alert className="tw-alert--success">{successMessage}</Alert>}
      <AccountTypeField idPrefix="sign-up" value={accountType} onValue={setAccountType} />
      <FormField id="sign-up-name" label={T.signUp.fullName} autoComplete="name" value={fullName} onValue={setFullName} />
      {accountType === "organization" && (
        <FormField id="sign-up-org" label={T.signUp.organizationName} value={organizationName} onValue={setOrganizationName} />
      )}
      <FormField id="sign-up-email" label={T.signUp.email} type="email" autoComplete="email" value={email} onValue={setEmail} />
      <FormField id="sign-up-password" label={T.signUp.password} type="password" autoComplete="new-password" value={password} onValue={setPassword} />
      <FormField id="sign-up-confirm" label={T.signUp.confirm} type="password" autoComplete="new-password" value={confirm} onValue={setConfirm} />
      {botCheck.field}
      <Button type="submit" disabled={loading}>
        {loading ? T.signUp.sending : T.signUp.submit}
      </Button>
      <ProviderButtons intent="register" />
      <SwitchLine text={T.signUp.haveAccount} action={T.signUp.signIn} onClick={() => show("sign-in")} />
    </form>
  );
}

function ResetPanel({ show }: { show: (panel: Panel) => void }) {
  const { forgotPassword, loading } = useAuthStore();
  const [email, setEmail] = useState("");
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const reply = (await forgotPassword(email.trim())) as { message?: unknown } | undefined;
    if (reply) toast({ title: typeof reply.message === "string" && reply.message ? reply.message : T.reset.sentFallback });
    else toast({ title: T.reset.failed, variant: "destructive" });
  };
  return (
    <form className="auth-form" onSubmit={(e) => void submit(e)} noValidate>
      <TarnwickMark />
      <h1>{T.reset.heading}</h1>
      <p>{T.reset.text}</p>
      <ErrorAlert local={null} />
      <FormField id="reset-email" label={T.reset.email} type="email" autoComplete="email" value={email} onValue={setEmail} />
      <Button type="submit" disabled={loading}>
        {loading ? T.reset.sending : T.reset.submit}
      </Button>
      <SwitchLine text={T.reset.remembered} action={T.reset.signIn} onClick={() => show("sign-in")} />
    </form>
  );
}

export default function AuthPage() {
  const [panel, setPanel] = useState<Panel>("sign-in");
  const showOnboarding = useAuthStore((s) => s.isAuthenticated && s.showOnboarding);

  useEffect(() => {
    useAuthStore.getState().resetLogoutFlag();
    const query = new URLSearchParams(location.search);
    if (query.get("client") === DESKTOP_CLIENT) desktopHandoff.markPending(query.get("state"));
  }, []);

  const show = (next: Panel) => {
    useAuthStore.getState().clearMessages();
    setPanel(next);
  };

  if (showOnboarding) {
    return (
      <main className="auth-page" data-testid="auth-page">
        <OnboardingDialog isOpen onComplete={() => useAuthStore.getState().completeOnboarding()} />
      </main>
    );
  }
  return (
    <main className="auth-page auth-page--split" data-testid="auth-page">
      <section className="auth-hero" aria-hidden="false">
        <h2>{T.heroHeading}</h2>
        <p>{T.heroText}</p>
      </section>
      <section className="auth-panel">
        {panel === "sign-in" && <SignInPanel show={show} />}
        {panel === "sign-up" && <SignUpPanel show={show} />}
        {panel === "reset" && <ResetPanel show={show} />}
      </section>
    </main>
  );
}
