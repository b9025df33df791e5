import type { Accounts } from "./accounts.js";
import type { Clock } from "./clock.js";
import type { Mailer } from "./mail.js";
import type { OAuth } from "./oauth.js";
import type { Preferences } from "./preferences.js";
import type { Security } from "./security.js";
import type { Sessions } from "./sessions.js";
import type { CloudStore } from "./store.js";
import type { TwoFactor } from "./two-factor.js";

// What the route files share: the services, built once per server.
export interface Services {
  store: CloudStore;
  clock: Clock;
  mailer: Mailer;
  sessions: Sessions;
  accounts: Accounts;
  oauth: OAuth;
  preferences: Preferences;
  security: Security;
  twoFactor: TwoFactor;
  /** The stand-in's own origin, once it listens. */
  origin: () => string;
  appVersion: { version: string; update: boolean };
}
