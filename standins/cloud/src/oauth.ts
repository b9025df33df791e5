import type { Accounts, SignIn } from "./accounts.js";
import type { Clock } from "./clock.js";
import { ApiError } from "./envelope.js";
import { digest, hashPassword, newToken, verifyPassword } from "./secrets.js";
import type { ClientInfo, Sessions } from "./sessions.js";
import type { AccountType, CloudStore, UserRecord } from "./store.js";

// The browser sign-in by provider. The stand-in is its own provider: its start page asks which
// e-mail address the provider vouches for. The accounts then decide the outcome: a known
// identity signs in (or asks for the second factor), a known e-mail must be linked with the
// password first, an unknown one must register. The outcome travels as a one-time exchange
// code in the link back to the desktop ("tarnwick://") or to the web callback page.
export const PROVIDERS: Record<string, string> = { google: "Google", github: "GitHub" };
export const DESKTOP_CLIENT = "desktop";
export const DESKTOP_CALLBACK = "tarnwick://oauth/callback";
export const WEB_CALLBACK_PATH = "/auth/oauth/callback";
export const FLOW_MS = 10 * 60 * 1000;
export const EXCHANGE_CODE_MS = 2 * 60 * 1000;
export const PENDING_MS = 10 * 60 * 1000;
export const STATE_MAX = 512;

export const TEXTS = {
  unknownProvider: "Unknown sign-in provider.",
  flowExpired: "This sign-in has expired. Start again from Tarnwick.",
  badState: "The sign-in state is not valid.",
  codeInvalid: "This sign-in link is invalid or has expired.",
  pendingInvalid: "This sign-in has expired. Start again.",
  wrongPassword: "That password is incorrect.",
  registered: "Registration complete. Sign in with your email and new password.",
  emailTaken: "An account with this email already exists.",
  linkedElsewhere: "This account is already linked to another Tarnwick account.",
  notLinked: "That sign-in method is not linked to your account.",
};

/** The page the browser ends on after linking: the user goes back to Tarnwick by hand. */
export const linkedText = (name: string) => `${name} is linked to your Tarnwick account. You can close this tab and return to Tarnwick.`;

interface Flow {
  provider: string;
  intent: "login" | "register" | "link";
  client: "desktop" | "web";
  state: string | null;
  /** Link mode: the signed-in account that started it. */
  userId?: string;
}

/** Where the provider page sends the browser: back to Tarnwick, or the stand-in's own result page. */
export type Authorized = { kind: "redirect"; target: string } | { kind: "linked"; name: string };

export interface LinkedProvider {
  provider: string;
  providerEmail: string;
  linkedAt: string;
}

type ExchangePayload = { type: "provider"; provider: string; email: string } | { type: "handoff"; userId: string };

interface RegisterPending {
  provider: string;
  email: string;
}

interface LinkPending {
  provider: string;
  email: string;
}

export type Exchange =
  | SignIn
  | { kind: "register_pending"; oauthPendingToken: string; email: string; provider: string }
  | { kind: "link_pending"; oauthLinkPendingToken: string; email: string; provider: string };

export interface OAuthRegistration {
  password: string;
  fullName?: string;
  accountType: AccountType;
  organizationName?: string;
}

export class OAuth {
  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
    private readonly sessions: Sessions,
    private readonly accounts: Accounts,
    private readonly origin: () => string,
  ) {}

  providerName(provider: string): string {
    const name = PROVIDERS[provider];
    if (!name) throw new ApiError(404, TEXTS.unknownProvider, "NOT_FOUND");
    return name;
  }

  /** Remembers a started sign-in; the token rides in the provider page's form. */
  start(provider: string, intent: string | undefined, client: string | undefined, state: string | undefined): string {
    this.providerName(provider);
    if (state !== undefined && (state.length === 0 || state.length > STATE_MAX)) throw new ApiError(400, TEXTS.badState, "VALIDATION_ERROR", "state");
    const flow: Flow = {
      provider,
      intent: intent === "register" ? "register" : "login",
      client: client === DESKTOP_CLIENT ? "desktop" : "web",
      state: state ?? null,
    };
    const token = newToken();
    this.store.putToken("oauth_flow", digest(token), null, flow, this.clock.now() + FLOW_MS);
    return token;
  }

  /**
   * Link mode, started from Settings by a signed-in user: the address of the provider page.
   * It ends on the stand-in's own page, and the identity is linked to that user.
   */
  startLink(user: UserRecord, provider: string, client: string | undefined): string {
    this.providerName(provider);
    const flow: Flow = { provider, intent: "link", client: client === DESKTOP_CLIENT ? "desktop" : "web", state: null, userId: user.id };
    const token = newToken();
    this.store.putToken("oauth_flow", digest(token), user.id, flow, this.clock.now() + FLOW_MS);
    return `${this.origin()}/api/v1/auth/oauth/${encodeURIComponent(provider)}/link?flow=${encodeURIComponent(token)}`;
  }

  /** The provider of a started flow, which must still be open. */
  flowProvider(flowToken: string): string | null {
    return this.store.peekToken<Flow>("oauth_flow", digest(flowToken))?.payload.provider ?? null;
  }

  linkedProviders(userId: string): LinkedProvider[] {
    return this.store.identitiesOf(userId).map((identity) => ({
      provider: identity.provider,
      providerEmail: identity.providerEmail,
      linkedAt: this.clock.iso(identity.linkedAt),
    }));
  }

  unlink(userId: string, provider: string): void {
    this.providerName(provider);
    if (!this.store.unlinkIdentities(userId, provider)) throw new ApiError(404, TEXTS.notLinked, "NOT_FOUND");
  }

  /** The provider vouched for this e-mail: where to send the browser on to. */
  authorize(flowToken: string, email: string, onLinked?: (userId: string, provider: string) => void): Authorized {
    const flow = this.store.takeToken<Flow>("oauth_flow", digest(flowToken))?.payload;
    if (!flow) throw new ApiError(400, TEXTS.flowExpired, "INVALID_TOKEN");
    if (flow.intent === "link" && flow.userId) {
      const owner = this.store.findIdentity(flow.provider, email);
      if (owner !== null && owner !== flow.userId) throw new ApiError(409, TEXTS.linkedElsewhere, "IDENTITY_LINKED");
      this.store.linkIdentity(flow.provider, email, flow.userId);
      onLinked?.(flow.userId, flow.provider);
      return { kind: "linked", name: this.providerName(flow.provider) };
    }
    const code = this.newExchangeCode({ type: "provider", provider: flow.provider, email });
    const query = new URLSearchParams({ exchangeCode: code, source: "oauth" });
    if (flow.state !== null) query.set("state", flow.state);
    return { kind: "redirect", target: `${flow.client === "desktop" ? DESKTOP_CALLBACK : this.origin() + WEB_CALLBACK_PATH}?${query}` };
  }

  /** A code that hands a signed-in browser session on to the desktop. */
  desktopCode(user: UserRecord): string {
    return this.newExchangeCode({ type: "handoff", userId: user.id });
  }

  async exchange(code: string, client: ClientInfo): Promise<Exchange> {
    const payload = this.store.takeToken<ExchangePayload>("exchange", digest(code))?.payload;
    if (!payload) throw new ApiError(400, TEXTS.codeInvalid, "INVALID_EXCHANGE_CODE", "exchangeCode");
    if (payload.type === "handoff") {
      const user = this.store.findUserById(payload.userId);
      if (!user) throw new ApiError(400, TEXTS.codeInvalid, "INVALID_EXCHANGE_CODE", "exchangeCode");
      return { kind: "session", user, issued: await this.sessions.open(user, client) };
    }
    const { provider, email } = payload;
    const linkedId = this.store.findIdentity(provider, email);
    const linked = linkedId ? this.store.findUserById(linkedId) : null;
    if (linked) return this.accounts.signIn(linked, client);
    const expiresAt = this.clock.now() + PENDING_MS;
    const token = newToken();
    if (this.store.findUserByEmail(email)) {
      this.store.putToken("oauth_link", digest(token), null, { provider, email } satisfies LinkPending, expiresAt);
      return { kind: "link_pending", oauthLinkPendingToken: token, email, provider };
    }
    this.store.putToken("oauth_register", digest(token), null, { provider, email } satisfies RegisterPending, expiresAt);
    return { kind: "register_pending", oauthPendingToken: token, email, provider };
  }

  /** Creates the account the provider vouched for, with a password; the user then signs in. */
  async completeRegistration(pendingToken: string, registration: OAuthRegistration): Promise<UserRecord> {
    const pending = this.store.peekToken<RegisterPending>("oauth_register", digest(pendingToken))?.payload;
    if (!pending) throw new ApiError(400, TEXTS.pendingInvalid, "INVALID_TOKEN", "oauthPendingToken");
    const passwordHash = await hashPassword(registration.password);
    const user = this.store.atomically(() => {
      if (!this.store.takeToken("oauth_register", digest(pendingToken))) throw new ApiError(400, TEXTS.pendingInvalid, "INVALID_TOKEN", "oauthPendingToken");
      const created = this.store.createUser({
        email: pending.email,
        fullName: registration.fullName ?? pending.email.split("@")[0],
        passwordHash,
        emailVerified: true,
        accountType: registration.accountType,
        organizationName: registration.organizationName,
      });
      if (!created) throw new ApiError(409, TEXTS.emailTaken, "EMAIL_TAKEN", "email");
      this.store.linkIdentity(pending.provider, pending.email, created.id);
      return created;
    });
    return user;
  }

  /** Links the provider to the existing account once its password is given; then signs in. */
  async confirmLink(pendingToken: string, password: string, client: ClientInfo): Promise<SignIn> {
    const pending = this.store.peekToken<LinkPending>("oauth_link", digest(pendingToken))?.payload;
    const user = pending ? this.store.findUserByEmail(pending.email) : null;
    if (!pending || !user) throw new ApiError(400, TEXTS.pendingInvalid, "INVALID_TOKEN", "oauthLinkPendingToken");
    if (!(await verifyPassword(password, user.passwordHash))) throw new ApiError(401, TEXTS.wrongPassword, "INVALID_CREDENTIALS", "password");
    if (!this.store.takeToken("oauth_link", digest(pendingToken))) throw new ApiError(400, TEXTS.pendingInvalid, "INVALID_TOKEN", "oauthLinkPendingToken");
    this.store.linkIdentity(pending.provider, pending.email, user.id);
    return this.accounts.signIn(user, client);
  }

  private newExchangeCode(payload: ExchangePayload): string {
    const code = newToken();
    this.store.putToken("exchange", digest(code), null, payload, this.clock.now() + EXCHANGE_CODE_MS);
    return code;
  }
}
