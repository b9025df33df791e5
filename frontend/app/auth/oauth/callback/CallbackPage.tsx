import { useEffect } from "react";
import { SignInLoadingScreen } from "../../../components/auth/SignInLoadingScreen.tsx";
import { takeQuery } from "../../../services/routing/readOnceQuery.ts";
import { navigate } from "../../../services/routing/router.ts";
import { useAuthStore } from "../../../stores/authStore.ts";
import { routeExchangeResult } from "../../../services/auth/routeExchange.ts";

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
