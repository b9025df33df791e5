// The bot check of the sign-in and sign-up forms. With no site key in this
// build the check is off: nothing is shown and forms submit without a token.
import { useCallback, useEffect, useRef, useState } from "react";
import { botCheckSiteKey } from "../../../shared/cloud/config.ts";

export const BOT_CHECK_TEXTS = {
  group: "Security verification",
  description: "Complete the Cloudflare security check before continuing.",
  waiting: "Please wait for the security check",
  required: "Please complete the security check",
  failed: "Security check failed. Please try again.",
} as const;

/** The widget API the bot-check service's script puts on the page. */
export interface BotCheckWidgetApi {
  render(
    container: HTMLElement,
    options: {
      sitekey: string;
      action: string;
      size: "flexible";
      theme: "auto";
      callback: (token: string) => void;
      "expired-callback": () => void;
      "error-callback": () => void;
    },
  ): string;
  remove(widgetId: string): void;
}

function widgetApi(): BotCheckWidgetApi | undefined {
  return (globalThis as { turnstile?: BotCheckWidgetApi }).turnstile;
}

/** The service's error codes, reworded for the form. */
export function rewordBotCheckError(message: string | null): string | null {
  if (message === "CAPTCHA_REQUIRED") return BOT_CHECK_TEXTS.required;
  if (message === "CAPTCHA_FAILED") return BOT_CHECK_TEXTS.failed;
  return message;
}

export interface BotCheck {
  /** False when the build has no site key: no token is needed. */
  enabled: boolean;
  token: string | null;
  reset: () => void;
  field: React.ReactNode;
}

/** The form's bot check; a new form error (`error`) starts it over. */
export function useBotCheck(action: "login" | "register", error: string | null = null, siteKey = botCheckSiteKey()): BotCheck {
  const enabled = siteKey !== "";
  const [token, setToken] = useState<string | null>(null);
  const [generation, setGeneration] = useState(0);
  const container = useRef<HTMLDivElement | null>(null);

  const reset = useCallback(() => {
    setToken(null);
    setGeneration((g) => g + 1);
  }, []);

  useEffect(() => {
    const api = widgetApi();
    const element = container.current;
    if (!enabled || !api || !element) return;
    const id = api.render(element, {
      sitekey: siteKey,
      action,
      size: "flexible",
      theme: "auto",
      callback: (value) => setToken(value),
      "expired-callback": () => setToken(null),
      "error-callback": () => setToken(null),
    });
    return () => api.remove(id);
  }, [enabled, siteKey, action, generation]);

  // A new form error starts the check over (derived during render, not in an effect).
  const [seenError, setSeenError] = useState(error);
  if (error !== seenError) {
    setSeenError(error);
    if (error) {
      setToken(null);
      setGeneration((g) => g + 1);
    }
  }

  useEffect(() => {
    if (!enabled) return;
    const onVisibility = () => {
      if (document.visibilityState === "hidden") reset();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, [enabled, reset]);

  const field = enabled ? (
    <div role="group" aria-label={BOT_CHECK_TEXTS.group} aria-description={BOT_CHECK_TEXTS.description}>
      <div ref={container} />
    </div>
  ) : null;
  return { enabled, token, reset, field };
}
