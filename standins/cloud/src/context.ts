import type { Accounts } from "./accounts.js";
import type { Clock } from "./clock.js";
import type { Mailer } from "./mail.js";
import type { OAuth } from "./oauth.js";
import type { Sessions } from "./sessions.js";
import type { CloudStore } from "./store.js";

// What the route files share: the services, built once per server.
export interface Services {
  store: CloudStore;
  clock: Clock;
  mailer: Mailer;
  sessions: Sessions;
  accounts: Accounts;
  oauth: OAuth;
  /** The stand-in's own origin, once it listens. */
  origin: () => string;
  appVersion: { version: string; update: boolean };
}
