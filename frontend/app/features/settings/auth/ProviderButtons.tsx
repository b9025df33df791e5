import { useState } from "react";
import { startBrowserSignIn, type Intent } from "../../../state/auth/browserSignIn.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { GitHubIcon, GoogleIcon } from "./ProviderIcons.tsx";

export const PROVIDER_TEXTS = {
  login: { google: "Continue with Google", github: "Continue with GitHub" },
  register: { google: "Sign up with Google", github: "Sign up with GitHub" },
  openFailed: "Tarnwick could not open your browser. Open this address in your browser to continue:",
} as const;

/** The two browser sign-in buttons; a failed browser start shows the address to copy. */
export function ProviderButtons({ intent }: { intent: Intent }) {
  const [failure, setFailure] = useState<{ error: string; address: string } | null>(null);
  const start = (provider: "google" | "github") => {
    setFailure(null);
    void startBrowserSignIn(provider, intent).then((result) => {
      if (!result.opened) setFailure({ error: result.error, address: result.address });
    });
  };
  return (
    <div className="auth-providers">
      <Button variant="outline" onClick={() => start("google")}>
        <GoogleIcon />
        {PROVIDER_TEXTS[intent].google}
      </Button>
      <Button variant="outline" onClick={() => start("github")}>
        <GitHubIcon />
        {PROVIDER_TEXTS[intent].github}
      </Button>
      {failure && (
        <Alert variant="destructive">
          <p>{failure.error}</p>
          <p>{PROVIDER_TEXTS.openFailed}</p>
          <p className="tw-alert__address" aria-label="Sign-in address">
            {failure.address}
          </p>
        </Alert>
      )}
    </div>
  );
}
