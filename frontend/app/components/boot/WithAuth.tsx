import { useEffect, useState, type ComponentType } from "react";
import {
  checkOnboardingStatus,
  checkVersion,
  fetchUserProfile,
  getAccessToken,
  restoreSession,
  setShowOnboarding,
} from "../../services/auth/cloudSession.ts";
import { isAuthPath, navigate, usePathname } from "../../services/routing/router.ts";
import { Spinner } from "../ui/Spinner.tsx";

export const SIGN_IN_LOADING = "Loading...";

type Stage = "checking" | "onboarding" | "ready";

/** The sign-in gate of the workspace. */
export function WithAuth<P extends object>(Page: ComponentType<P>): ComponentType<P> {
  function Gate(props: P) {
    const path = usePathname();
    const [stage, setStage] = useState<Stage>("checking");
    const onAuth = isAuthPath(path);

    useEffect(() => {
      if (onAuth) return;
      let live = true;
      void (async () => {
        const token = getAccessToken() ?? (await restoreSession());
        if (!live) return;
        if (!token) {
          navigate("/auth", { replace: true });
          return;
        }
        if (!(await checkOnboardingStatus())) {
          setShowOnboarding(true);
          if (live) setStage("onboarding");
          return;
        }
        await Promise.all([fetchUserProfile(), checkVersion()]).catch(() => undefined);
        if (live) setStage("ready");
      })();
      return () => {
        live = false;
      };
    }, [onAuth]);

    if (onAuth || stage === "ready") return <Page {...props} />;
    // The onboarding dialog itself comes with the mongosh set-up.
    return (
      <div className="gate-center">
        <Spinner size="lg" label={SIGN_IN_LOADING} />
      </div>
    );
  }
  Gate.displayName = `WithAuth(${Page.displayName ?? Page.name ?? "Component"})`;
  return Gate;
}
