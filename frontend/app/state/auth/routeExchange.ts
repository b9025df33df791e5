// Where an exchange's outcome leads, shared by the callback page and the deep link.
import type { OAuthExchangeResult } from "../authStore.ts";
import { navigate } from "../../shared/routing/router.ts";
import { PENDING_KEYS, writePending } from "./pendingKeys.ts";

export function routeExchangeResult(result: OAuthExchangeResult, replace = false): void {
  switch (result.kind) {
    case "register_pending":
      writePending(PENDING_KEYS.registration, result.oauthPendingToken);
      navigate("/auth/oauth/register", { replace });
      break;
    case "link_pending":
      writePending(PENDING_KEYS.link, result.oauthLinkPendingToken);
      writePending(PENDING_KEYS.linkEmail, result.email);
      navigate("/auth/oauth/link", { replace });
      break;
    case "2fa":
      writePending(PENDING_KEYS.twoFactor, result.twoFactorToken);
      navigate("/auth/oauth/2fa", { replace });
      break;
    default:
      // A finished sign-in has already moved the page.
      break;
  }
}
