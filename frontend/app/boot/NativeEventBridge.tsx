import { useEffect } from "react";
import { handleOAuthDeepLink } from "../state/auth/oauthDeepLink.ts";
import { getCurrentDeepLinks, isDesktopApp, onNativeEvent, type UnlistenFn } from "../shared/native/index.ts";
import { currentPath, navigate } from "../shared/routing/router.ts";
import { toast } from "../shared/toast/toastCenter.ts";
import { useUIStore } from "../state/uiStore.ts";

export const UPDATE_TEXTS = {
  upToDateTitle: "You're Up-to-Date!",
  upToDateText: "You are already using the latest version of Tarnwick.",
  failedTitle: "Update Check Failed",
  failedText: "An error occurred while checking for updates: ",
} as const;

function firstUrl(payload: unknown): unknown {
  return Array.isArray(payload) ? payload[0] : payload;
}

/** The native events that concern the whole application. */
export function NativeEventBridge() {
  useEffect(() => {
    if (!isDesktopApp()) return;
    let gone = false;
    const stops: UnlistenFn[] = [];
    const keep = (subscription: Promise<UnlistenFn>) =>
      subscription.then((stop) => (gone ? void stop() : void stops.push(stop)));
    void Promise.all([
      keep(
        onNativeEvent("open-settings", () => {
          useUIStore.getState().openSettings("account.profile");
          if (currentPath() !== "/dashboard") navigate("/dashboard");
        }),
      ),
      keep(
        onNativeEvent("update-not-available", () =>
          toast({ title: UPDATE_TEXTS.upToDateTitle, description: UPDATE_TEXTS.upToDateText }),
        ),
      ),
      keep(
        onNativeEvent("update-error", (payload) =>
          toast({
            title: UPDATE_TEXTS.failedTitle,
            description: UPDATE_TEXTS.failedText + String(payload),
            variant: "destructive",
          }),
        ),
      ),
      keep(onNativeEvent("deep-link", (payload) => void handleOAuthDeepLink(firstUrl(payload)))),
    ])
      .then(async () => {
        if (gone) return;
        const urls = await getCurrentDeepLinks();
        if (!gone && urls && urls.length > 0) await handleOAuthDeepLink(urls[0]);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      for (const stop of stops) void stop();
    };
  }, []);
  return null;
}
