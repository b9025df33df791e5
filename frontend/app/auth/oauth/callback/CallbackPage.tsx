import { useEffect } from "react";
import { SignInLoadingScreen } from "../../../features/settings/auth/SignInLoadingScreen.tsx";
import { takeQuery } from "../../../shared/routing/readOnceQuery.ts";
import { navigate } from "../../../shared/routing/router.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { routeExchangeResult } from "../../../state/auth/routeExchange.ts";

let started = false;

/** Exchanges the browser sign-in's one-time code from the query. */
export default function CallbackPage() {
  useEffect(() => {
    // Strict mode mounts twice; the code is single use.
    if (started) return;
    started = true;
    const code = takeQuery().get("exchangeCode");
    if (!code) {
      navigate("/auth", { replace: true });
      return;
    }
    useAuthStore
      .getState()
      .oauthExchange(code)
      .then(
        (result) => routeExchangeResult(result, true),
        () => navigate("/auth", { replace: true }),
      );
  }, []);
  return <SignInLoadingScreen />;
}
