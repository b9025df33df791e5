import { useCallback, useEffect, useRef, useState } from "react";
import { TarnwickMark } from "../../shared/ui/TarnwickMark.tsx";
import { Alert } from "../../shared/ui/Alert.tsx";
import { Button } from "../../shared/ui/Button.tsx";
import { desktopHandoff } from "../../state/auth/desktopHandoff.ts";
import { authService } from "../../shared/cloud/authService.ts";
import { isApiRequestError } from "../../shared/cloud/errors.ts";

export const OPEN_APP_TEXTS = {
  signedIn: "You're signed in",
  preparing: "Preparing to open the Tarnwick app…",
  ready: "If the app didn't open automatically, click the button below.",
  open: "Open Tarnwick",
  closeTab: "You can close this tab once the app opens.",
  errorHeading: "Couldn't open the app",
  errorText: "You're signed in here, but we couldn't hand the session back to the desktop app. Try again.",
  errorFallback: "We couldn't hand your sign-in back to the app.",
  tryAgain: "Try again",
} as const;

type State = { kind: "preparing" } | { kind: "ready"; link: string } | { kind: "error"; message: string };

/** In the browser: hands the finished sign-in back to the desktop program by deep link. */
export default function OpenAppPage() {
  const [state, setState] = useState<State>({ kind: "preparing" });
  const once = useRef(false);

  const prepare = useCallback(async () => {
    setState({ kind: "preparing" });
    try {
      const { exchangeCode } = await authService.createDesktopHandoff();
      if (typeof exchangeCode !== "string" || exchangeCode === "") throw new Error(OPEN_APP_TEXTS.errorFallback);
      const link = desktopHandoff.link(exchangeCode, desktopHandoff.state());
      desktopHandoff.clear();
      setState({ kind: "ready", link });
      location.assign(link);
    } catch (error) {
      const message = isApiRequestError(error) || error instanceof Error ? error.message : "";
      setState({ kind: "error", message: message || OPEN_APP_TEXTS.errorFallback });
    }
  }, []);

  useEffect(() => {
    if (once.current) return;
    once.current = true;
    void prepare();
  }, [prepare]);

  if (state.kind === "error") {
    return (
      <main className="auth-page" data-testid="open-app-page">
        <TarnwickMark />
        <h1>{OPEN_APP_TEXTS.errorHeading}</h1>
        <p>{OPEN_APP_TEXTS.errorText}</p>
        <Alert variant="destructive">{state.message}</Alert>
        <Button onClick={() => void prepare()}>{OPEN_APP_TEXTS.tryAgain}</Button>
      </main>
    );
  }
  return (
    <main className="auth-page" data-testid="open-app-page">
      <TarnwickMark />
      <h1>{OPEN_APP_TEXTS.signedIn}</h1>
      <p>{state.kind === "preparing" ? OPEN_APP_TEXTS.preparing : OPEN_APP_TEXTS.ready}</p>
      <Button disabled={state.kind !== "ready"} onClick={() => state.kind === "ready" && location.assign(state.link)}>
        {OPEN_APP_TEXTS.open}
      </Button>
      <p>{OPEN_APP_TEXTS.closeTab}</p>
    </main>
  );
}
