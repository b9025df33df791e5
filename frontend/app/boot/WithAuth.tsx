import { useEffect, useState, type ComponentType } from "react";
import { restoreSession } from "../shared/cloud/client.ts";
import { getAccessToken } from "../shared/cloud/tokenStores.ts";
import { isAuthPath, navigate, usePathname } from "../shared/routing/router.ts";
import { useAuthStore } from "../state/authStore.ts";
import { SignInLoadingScreen } from "../features/settings/auth/SignInLoadingScreen.tsx";
import { OnboardingDialog } from "../features/settings/shellSetup/OnboardingDialog.tsx";

type Stage = "checking" | "onboarding" | "ready";

export const WORKSPACE_SHOWN_MARK = "tarnwick:workspace-shown";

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
        const auth = useAuthStore.getState();
        if (!(await auth.checkOnboardingStatus())) {
          auth.setShowOnboarding(true);
          if (live) setStage("onboarding");
          return;
        }
        await Promise.all([auth.fetchUserProfile(), auth.checkVersion()]).catch(() => undefined);
        if (!live) return;
        // The start-up figures read this mark: the first workspace screen.
        if (performance.getEntriesByName(WORKSPACE_SHOWN_MARK).length === 0) performance.mark(WORKSPACE_SHOWN_MARK);
        setStage("ready");
      })();
      return () => {
        live = false;
      };
    }, [onAuth]);

    if (onAuth || stage === "ready") return <Page {...props} />;
    if (stage === "onboarding") return <OnboardingDialog isOpen onComplete={() => useAuthStore.getState().completeOnboarding()} />;
    return <SignInLoadingScreen />;
  }
  Gate.displayName = `WithAuth(${Page.displayName ?? Page.name ?? "Component"})`;
  return Gate;
}
