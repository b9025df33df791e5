import { useEffect, useState } from "react";
import { AppLockScreen } from "../features/settings/appLock/AppLockScreen.tsx";
import { Spinner } from "../shared/ui/Spinner.tsx";
import { getAppLockStatus } from "../state/appLock/appLockClient.ts";
import { isDesktopApp } from "../shared/native/index.ts";
import { navigate } from "../shared/routing/router.ts";

export const OPENING_TARNWICK = "Opening Tarnwick…";

/** The desktop's app-lock prompt route. */
export default function PasswordPromptPage() {
  const [locked, setLocked] = useState<boolean | null>(null);
  useEffect(() => {
    if (!isDesktopApp()) {
      navigate("/", { replace: true });
      return;
    }
    let live = true;
    getAppLockStatus().then(
      (status) => {
        if (!live) return;
        if (status.unlocked) navigate("/", { replace: true });
        else setLocked(true);
      },
      () => live && setLocked(true),
    );
    return () => {
      live = false;
    };
  }, []);
  if (locked) {
    return (
      <main className="auth-page">
        <AppLockScreen onUnlocked={() => navigate("/", { replace: true })} />
      </main>
    );
  }
  return (
    <div className="gate-center">
      <Spinner size="lg" label={OPENING_TARNWICK} />
    </div>
  );
}
