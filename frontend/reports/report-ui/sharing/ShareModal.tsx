import { useCallback, useEffect, useRef, useState } from "react";
import { readTokenSubject } from "../../../app/shared/reports/tokenClaims.ts";
import { reportAuthConfig } from "../reportAuthConfig.ts";
import { mergeShares, normalizeShare, type Share, type SharePermission } from "../shareList.ts";
import type { ShareCalls, ShareRequest } from "../shareService.ts";
import {
  alreadySharedAddresses,
  duplicateNotice,
  emailShareProblem,
  memberShareProblem,
  parseEmails,
  planPublicLink,
  publicEditAllowed,
  sharesOfReply,
  withoutAddresses,
} from "./shareRules.ts";

export const SHARE_MODAL_TEXTS = {
  title: "Share Report",
  tabs: { members: "Organization Members", emails: "Email Addresses", public: "Public Link" },
  loadingShares: "Loading existing shares...",
  selectMembers: "Select organization members",
  searchPlaceholder: "Search members by name or email...",
  loadingMembers: "Loading members...",
  noMatch: "No members found matching your search",
  noMembers: "No organization members found",
  tryAgain: "Try again",
  you: " (You)",
  cannotSelf: "Cannot share with yourself",
  alreadyShared: "Already shared",
  alreadySharedAs: (permission: SharePermission) => `Already shared as ${permissionName(permission)} — change it below`,
  permission: "Permission",
  viewOnly: "View only",
  canEdit: "Can edit",
  selected: (n: number) => `${n}${n === 1 ? " member" : " members"} selected`,
  emailsLabel: "Email addresses",
  emailsPlaceholder: "Enter email addresses separated by commas",
  emailsExample: "Example: alice@example.com, bob@example.com",
  perEmail: "Set permissions for each email",
  changeBelow: "Change permission below",
  permissionLevel: "Permission level",
  cannotShareDuplicates: "Cannot share - please remove duplicate email addresses",
  sharedWith: (n: number) => `Report shared successfully with ${n} user(s)`,
  shared: "Report shared successfully",
  shareFailed: "Failed to share report",
  shareThrew: "An error occurred while sharing",
  publicSharing: "Public Sharing",
  publicHint: "Anyone with the link can access this report",
  togglePublic: "Toggle public sharing",
  publicLink: "Public Link",
  accesses: (n: number) => `${n} ${n === 1 ? "access" : "accesses"}`,
  copyLink: "Copy link",
  copied: "Copied!",
  expires: (date: string) => `Expires: ${date}`,
  expiry: "Link expiration (optional)",
  expiryHint: "Leave empty for no expiration",
  passwordProtection: "Password protection",
  password: "Password",
  active: "Active",
  newPassword: "Enter new password to change",
  firstPassword: "Enter password (min 4 characters)",
  show: "Show",
  hide: "Hide",
  keepHint: "Leave empty to keep current password, or enter a new one to change it",
  needHint: "Visitors will need this password to view the report",
  linkPermission: "Public link permission",
  requiresPassword: "— requires password protection",
  requiresPasswordTitle: "Turn on password protection (and set a password) to allow editing on a public link.",
  securityTitle: "Security Notice:",
  securityText:
    "Anyone with the URL can use a public link. To allow viewers to edit visualizations, refresh data, or use AI suggestions, enable password protection — the password becomes the gate for those actions.",
  saveSettings: "Save Settings",
  saving: "Saving...",
  enable: "Enable Public Sharing",
  disable: "Disable Public Sharing",
  enabling: "Enabling...",
  disabling: "Disabling...",
  enabled: "Public sharing enabled successfully",
  disabled: "Public sharing disabled successfully",
  publicFailed: "Failed to update public sharing",
  publicThrew: "An error occurred while updating public sharing",
  currentlyShared: "Currently shared with",
  member: "Member",
  email: "Email",
  noEmail: "No email",
  changePermission: "Change permission",
  removeAccess: "Remove access",
  permissionUpdated: (permission: SharePermission) => `Permission updated to ${permissionName(permission)}`,
  permissionFailed: "Failed to update permission",
  removed: "Access removed successfully",
  removeFailed: "Failed to remove access",
  noShares: "No shares yet",
  noSharesHint: "Share this report using the tabs above",
  cancel: "Cancel",
  share: "Share",
  sharing: "Sharing...",
} as const;

function permissionName(permission: SharePermission) {
  return permission === "edit" ? "Can Edit" : "View Only";
}

export const MEMBER_SEARCH_DELAY_MS = 300;
export const COPIED_FOR_MS = 2000;
export const NOTE_FOR_MS = 3000;

type Tab = "members" | "emails" | "public";
type Outcome = { success: boolean; error?: string; [key: string]: unknown };

interface Member {
  id: string;
  name: string;
  email: string;
  role: string;
  isSelf: boolean;
}

interface PublicState {
  enabled: boolean;
  url: string;
  accessCount: number;
  expiresAt: string | null;
  hasPassword: boolean;
}

const asText = (value: unknown) => (typeof value === "string" ? value : "");
const asRecord = (value: unknown): Record<string, unknown> => (typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {});

function membersOf(reply: Outcome, selfId: string | null): Member[] {
  const list = Array.isArray(reply.members) ? reply.members : Array.isArray(asRecord(reply.data).members) ? (asRecord(reply.data).members as unknown[]) : [];
  return list.map(asRecord).flatMap((m) => {
    const id = asText(m.id) || asText(m.userId);
    if (!id) return [];
    return [{ id, name: asText(m.name) || asText(m.fullName) || asText(m.email), email: asText(m.email), role: asText(m.role), isSelf: m.isSelf === true || id === selfId }];
  });
}

/** A datetime-local value for a stored expiry, in local time. */
function localDateTime(iso: string | null): string {
  if (!iso) return "";
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export interface ShareModalProps {
  reportId: string;
  reportName: string;
  shareService: ShareCalls;
  onShare?: ((reportId: string, request: ShareRequest) => Promise<unknown> | unknown) | undefined;
  onClose: () => void;
}

export function ShareModal({ reportId, reportName, shareService, onShare, onClose }: ShareModalProps) {
  const [tab, setTab] = useState<Tab>("members");
  const [shares, setShares] = useState<Share[]>([]);
  const [loadingShares, setLoadingShares] = useState(true);
  const [members, setMembers] = useState<Member[]>([]);
  const [membersLoading, setMembersLoading] = useState(true);
  const [membersError, setMembersError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<Record<string, SharePermission>>({});
  const [emailText, setEmailText] = useState("");
  const [emailPermissions, setEmailPermissions] = useState<Record<string, SharePermission>>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [publicState, setPublicState] = useState<PublicState>({ enabled: false, url: "", accessCount: 0, expiresAt: null, hasPassword: false });
  const [linkPermission, setLinkPermission] = useState<SharePermission>("view");
  const [expiry, setExpiry] = useState("");
  const [protection, setProtection] = useState(false);
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [publicBusy, setPublicBusy] = useState<null | "enable" | "disable" | "save">(null);
  const [copied, setCopied] = useState(false);
  const [rowBusy, setRowBusy] = useState<string | null>(null);
  const linkField = useRef<HTMLInputElement>(null);
  const sharesList = useRef<HTMLDivElement>(null);
  const selfId = readTokenSubject(reportAuthConfig.getAuthToken());
  const searchStarted = useRef(false);

  const reloadShares = useCallback(async () => {
    const reply = await shareService.loadReportShares(reportId);
    if (reply.success) setShares(sharesOfReply(reply));
  }, [shareService, reportId]);

  const loadPublic = useCallback(async () => {
    const reply = await shareService.getPublicShareStatus(reportId);
    if (!reply.success) return;
    const share = asRecord(reply.publicShare);
    const enabled = reply.hasPublicShare === true && reply.isActive !== false;
    const hasPassword = share.hasPassword === true;
    setPublicState({
      enabled,
      url: asText(reply.publicUrl),
      accessCount: typeof reply.accessCount === "number" ? reply.accessCount : 0,
      expiresAt: asText(share.expiresAt) || null,
      hasPassword,
    });
    setLinkPermission(hasPassword && share.permission === "edit" ? "edit" : "view");
    setProtection(hasPassword);
    setExpiry(localDateTime(asText(share.expiresAt) || null));
  }, [shareService, reportId]);

  const loadMembers = useCallback(
    async (term: string) => {
      const reply = await shareService.getOrganizationMembers(term, 1, 50);
      if (reply.success) {
        setMembers(membersOf(reply, selfId));
        setMembersError(null);
      } else setMembersError(reply.error ?? null);
      setMembersLoading(false);
    },
    [shareService, selfId],
  );

  useEffect(() => {
    let live = true;
    // Each load sets state only once its reply has come back, never during the effect itself.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void Promise.all([reloadShares(), loadPublic(), loadMembers("")]).finally(() => live && setLoadingShares(false));
    return () => {
      live = false;
    };
  }, [reloadShares, loadPublic, loadMembers]);

  useEffect(() => {
    if (!searchStarted.current) return;
    const timer = setTimeout(() => {
      setMembersLoading(true);
      void loadMembers(search);
    }, MEMBER_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search, loadMembers]);

  useEffect(() => {
    if (!note) return;
    const timer = setTimeout(() => setNote(null), NOTE_FOR_MS);
    return () => clearTimeout(timer);
  }, [note]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_FOR_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const addresses = parseEmails(emailText);
  const duplicates = alreadySharedAddresses(addresses, shares);
  const duplicateSet = new Set(duplicates.map((a) => a.toLowerCase()));
  const sharedEmails = new Map(shares.filter((s) => s.email).map((s) => [s.email.toLowerCase(), s.permission]));
  const selfIds = new Set(members.filter((m) => m.isSelf).map((m) => m.id));
  const editAllowed = publicEditAllowed({ protection, typedPassword: password, hasPassword: publicState.hasPassword });

  const say = (ok: string | null, failure: string | null) => {
    setNote(ok);
    setError(failure);
  };

  const runShare = async (request: ShareRequest) => {
    setBusy(true);
    say(null, null);
    try {
      const outcome = asRecord(await (onShare ? onShare(reportId, request) : shareService.shareReport(reportId, request)));
      if (outcome.success === true) {
        const added = asRecord(outcome.data).shares;
        if (Array.isArray(added)) {
          const fresh = added.map(normalizeShare).filter((s): s is Share => s !== null);
          setShares((current) => mergeShares(current, fresh));
          say(SHARE_MODAL_TEXTS.sharedWith(added.length), null);
        } else say(SHARE_MODAL_TEXTS.shared, null);
        setSelected({});
        setEmailText("");
        setEmailPermissions({});
        await reloadShares();
      } else say(null, asText(outcome.error) || SHARE_MODAL_TEXTS.shareFailed);
    } catch {
      say(null, SHARE_MODAL_TEXTS.shareThrew);
    } finally {
      setBusy(false);
    }
  };

  const share = () => {
    if (tab === "members") {
      const ids = Object.keys(selected);
      const problem = memberShareProblem(ids, selfIds);
      if (problem) return say(null, problem);
      const users = ids.filter((id) => !selfIds.has(id)).map((userId) => ({ userId, permission: selected[userId] ?? "view" }));
      return void runShare({ type: "users", users });
    }
    const problem = emailShareProblem(addresses);
    if (problem) return say(null, problem);
    const emailShares = addresses.map((email) => ({ email, permission: emailPermissions[email.toLowerCase()] ?? "view" }));
    void runShare({ type: "emails", emailShares });
  };

  const setPublic = async (enabling: boolean, kind: "enable" | "disable" | "save") => {
    const plan = planPublicLink({ enabling, protection, typedPassword: password, hasPassword: publicState.hasPassword, permission: linkPermission });
    if (!plan.ok) return say(null, plan.error);
    setPublicBusy(kind);
    say(null, null);
    try {
      const outcome = await shareService.togglePublicShare(reportId, plan.enabled, plan.permission, enabling && expiry ? new Date(expiry).toISOString() : undefined, plan.password);
      if (outcome.success) {
        const data = asRecord(outcome.data);
        if (enabling && asText(data.shareUrl)) {
          const view = asRecord(data.publicShare);
          setPublicState({
            enabled: true,
            url: asText(data.shareUrl),
            accessCount: typeof view.accessCount === "number" ? view.accessCount : 0,
            expiresAt: asText(view.expiresAt) || null,
            hasPassword: view.hasPassword === true,
          });
          setLinkPermission(view.hasPassword === true && view.permission === "edit" ? "edit" : "view");
          say(SHARE_MODAL_TEXTS.enabled, null);
        } else if (!enabling) {
          setPublicState({ enabled: false, url: "", accessCount: 0, expiresAt: null, hasPassword: false });
          say(SHARE_MODAL_TEXTS.disabled, null);
        }
        setPassword("");
        await reloadShares();
      } else say(null, outcome.error || SHARE_MODAL_TEXTS.publicFailed);
    } catch {
      say(null, SHARE_MODAL_TEXTS.publicThrew);
    } finally {
      setPublicBusy(null);
    }
  };

  const copyLink = async () => {
    const field = linkField.current;
    field?.select();
    let done: boolean;
    try {
      done = document.execCommand("copy");
    } catch {
      done = false;
    }
    if (!done) {
      try {
        await navigator.clipboard.writeText(publicState.url);
        done = true;
      } catch {
        done = false;
      }
    }
    if (done) setCopied(true);
  };

  const changePermission = async (target: Share, permission: SharePermission) => {
    setRowBusy(target.id);
    const outcome = await shareService.updateSharePermission(reportId, target.id, permission);
    if (outcome.success) say(SHARE_MODAL_TEXTS.permissionUpdated(permission), null);
    else say(null, outcome.error || SHARE_MODAL_TEXTS.permissionFailed);
    await reloadShares();
    setRowBusy(null);
  };

  const remove = async (target: Share) => {
    setRowBusy(target.id);
    const outcome = await shareService.removeShare(reportId, target.id);
    if (outcome.success) say(SHARE_MODAL_TEXTS.removed, null);
    else say(null, outcome.error || SHARE_MODAL_TEXTS.removeFailed);
    await reloadShares();
    setRowBusy(null);
  };

  const permissionOptions = (
    <>
      <option value="view">{SHARE_MODAL_TEXTS.viewOnly}</option>
      <option value="edit">{SHARE_MODAL_TEXTS.canEdit}</option>
    </>
  );
  const selectedCount = Object.keys(selected).length;

  return (
    <div role="dialog" aria-modal="true" aria-labelledby="share-modal-title" className="rb-dialog share-modal" data-testid="share-modal">
      <header>
        <h2 id="share-modal-title">{SHARE_MODAL_TEXTS.title}</h2>
        <p>{reportName}</p>
      </header>
      <div role="tablist">
        {(["members", "emails", "public"] as const).map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} onClick={() => setTab(name)}>
            {SHARE_MODAL_TEXTS.tabs[name]}
          </button>
        ))}
      </div>
      {error && <p role="alert" className="share-modal__error">{error}</p>}
      {note && <p role="status" className="share-modal__note">{note}</p>}
      {loadingShares && <p role="status">{SHARE_MODAL_TEXTS.loadingShares}</p>}

      {tab === "members" && (
        <section role="tabpanel" aria-label={SHARE_MODAL_TEXTS.tabs.members}>
          <h3>{SHARE_MODAL_TEXTS.selectMembers}</h3>
          <input
            type="search"
            aria-label={SHARE_MODAL_TEXTS.searchPlaceholder}
            placeholder={SHARE_MODAL_TEXTS.searchPlaceholder}
            value={search}
            onChange={(e) => {
              searchStarted.current = true;
              setSearch(e.target.value);
            }}
          />
          {membersLoading ? (
            <p>{SHARE_MODAL_TEXTS.loadingMembers}</p>
          ) : membersError ? (
            <p role="alert">
              {membersError} <button type="button" onClick={() => { setMembersLoading(true); void loadMembers(search); }}>{SHARE_MODAL_TEXTS.tryAgain}</button>
            </p>
          ) : members.length === 0 ? (
            <p>{search.trim() ? SHARE_MODAL_TEXTS.noMatch : SHARE_MODAL_TEXTS.noMembers}</p>
          ) : (
            <ul className="share-modal__members">
              {members.map((member) => {
                const sharedAs = member.email ? sharedEmails.get(member.email.toLowerCase()) : undefined;
                const chosen = selected[member.id];
                return (
                  <li key={member.id}>
                    <label>
                      <input
                        type="checkbox"
                        disabled={member.isSelf}
                        checked={chosen !== undefined}
                        onChange={(e) =>
                          setSelected((current) => {
                            const next = { ...current };
                            if (e.target.checked) next[member.id] = "view";
                            else delete next[member.id];
                            return next;
                          })
                        }
                      />
                      <span>{member.name}{member.isSelf ? SHARE_MODAL_TEXTS.you : ""}</span>
                    </label>
                    {member.isSelf && <small>{SHARE_MODAL_TEXTS.cannotSelf}</small>}
                    <span>{member.email}</span>
                    <span>{member.role}</span>
                    {sharedAs && <span className="share-modal__chip" title={SHARE_MODAL_TEXTS.alreadySharedAs(sharedAs)}>{SHARE_MODAL_TEXTS.alreadyShared}</span>}
                    {chosen && (
                      <select aria-label={SHARE_MODAL_TEXTS.permission} value={chosen} onChange={(e) => setSelected((current) => ({ ...current, [member.id]: e.target.value === "edit" ? "edit" : "view" }))}>
                        {permissionOptions}
                      </select>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
          <p>{SHARE_MODAL_TEXTS.selected(selectedCount)}</p>
        </section>
      )}

      {tab === "emails" && (
        <section role="tabpanel" aria-label={SHARE_MODAL_TEXTS.tabs.emails}>
          <label>
            {SHARE_MODAL_TEXTS.emailsLabel}
            <textarea placeholder={SHARE_MODAL_TEXTS.emailsPlaceholder} value={emailText} onChange={(e) => setEmailText(e.target.value)} />
          </label>
          <small>{SHARE_MODAL_TEXTS.emailsExample}</small>
          {duplicates.length > 0 && (() => {
            const notice = duplicateNotice(duplicates);
            return (
              <div role="alert" className="share-modal__duplicates">
                <strong>{notice.title}</strong>
                <p>{notice.text}</p>
                <p>{notice.hint}</p>
                <button type="button" onClick={() => setEmailText(withoutAddresses(emailText, duplicates))}>{notice.remove}</button>
              </div>
            );
          })()}
          {addresses.length > 0 && (
            <div>
              <h4>{SHARE_MODAL_TEXTS.perEmail}</h4>
              <ul>
                {addresses.map((address, index) => (
                  <li key={`${address}-${index}`}>
                    <span>{address}</span>
                    {duplicateSet.has(address.toLowerCase()) ? (
                      <>
                        <span className="share-modal__chip">{SHARE_MODAL_TEXTS.alreadyShared}</span>
                        <button type="button" onClick={() => sharesList.current?.scrollIntoView({ behavior: "smooth" })}>{SHARE_MODAL_TEXTS.changeBelow}</button>
                      </>
                    ) : (
                      <select
                        aria-label={SHARE_MODAL_TEXTS.permissionLevel}
                        value={emailPermissions[address.toLowerCase()] ?? "view"}
                        onChange={(e) => setEmailPermissions((current) => ({ ...current, [address.toLowerCase()]: e.target.value === "edit" ? "edit" : "view" }))}
                      >
                        {permissionOptions}
                      </select>
                    )}
                  </li>
                ))}
              </ul>
            </div>
          )}
        </section>
      )}

      {tab === "public" && (
        <section role="tabpanel" aria-label={SHARE_MODAL_TEXTS.tabs.public}>
          <label>
            <input
              type="checkbox"
              role="switch"
              aria-label={SHARE_MODAL_TEXTS.togglePublic}
              checked={publicState.enabled}
              disabled={publicBusy !== null}
              onChange={(e) => void setPublic(e.target.checked, e.target.checked ? "enable" : "disable")}
            />
            <strong>{SHARE_MODAL_TEXTS.publicSharing}</strong> <span>{SHARE_MODAL_TEXTS.publicHint}</span>
          </label>
          {publicState.enabled && (
            <div className="share-modal__link">
              <strong>{SHARE_MODAL_TEXTS.publicLink}</strong> <span>{SHARE_MODAL_TEXTS.accesses(publicState.accessCount)}</span>
              <input ref={linkField} readOnly aria-label={SHARE_MODAL_TEXTS.publicLink} value={publicState.url} />
              <button type="button" onClick={() => void copyLink()}>{copied ? SHARE_MODAL_TEXTS.copied : SHARE_MODAL_TEXTS.copyLink}</button>
              {publicState.expiresAt && <p>{SHARE_MODAL_TEXTS.expires(new Date(publicState.expiresAt).toLocaleString())}</p>}
            </div>
          )}
          <label>
            {SHARE_MODAL_TEXTS.expiry}
            <input type="datetime-local" value={expiry} onChange={(e) => setExpiry(e.target.value)} />
          </label>
          <small>{SHARE_MODAL_TEXTS.expiryHint}</small>
          <label>
            <input
              type="checkbox"
              aria-label={SHARE_MODAL_TEXTS.passwordProtection}
              checked={protection}
              onChange={(e) => {
                setProtection(e.target.checked);
                if (!e.target.checked) setLinkPermission("view");
              }}
            />
            {SHARE_MODAL_TEXTS.passwordProtection}
            {publicState.hasPassword && password === "" && <span className="share-modal__chip">{SHARE_MODAL_TEXTS.active}</span>}
          </label>
          {protection && (
            <div>
              <input
                type={showPassword ? "text" : "password"}
                aria-label={SHARE_MODAL_TEXTS.password}
                placeholder={publicState.hasPassword ? SHARE_MODAL_TEXTS.newPassword : SHARE_MODAL_TEXTS.firstPassword}
                autoComplete="new-password"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
              <button type="button" onClick={() => setShowPassword(!showPassword)}>{showPassword ? SHARE_MODAL_TEXTS.hide : SHARE_MODAL_TEXTS.show}</button>
              <small>{publicState.hasPassword ? SHARE_MODAL_TEXTS.keepHint : SHARE_MODAL_TEXTS.needHint}</small>
            </div>
          )}
          <label>
            {SHARE_MODAL_TEXTS.linkPermission}
            <select aria-label={SHARE_MODAL_TEXTS.linkPermission} value={editAllowed ? linkPermission : "view"} onChange={(e) => setLinkPermission(e.target.value === "edit" ? "edit" : "view")}>
              <option value="view">{SHARE_MODAL_TEXTS.viewOnly}</option>
              <option value="edit" disabled={!editAllowed} title={editAllowed ? undefined : SHARE_MODAL_TEXTS.requiresPasswordTitle}>
                {editAllowed ? SHARE_MODAL_TEXTS.canEdit : `${SHARE_MODAL_TEXTS.canEdit} ${SHARE_MODAL_TEXTS.requiresPassword}`}
              </option>
            </select>
          </label>
          <p>
            <strong>{SHARE_MODAL_TEXTS.securityTitle}</strong> {SHARE_MODAL_TEXTS.securityText}
          </p>
          {publicState.enabled ? (
            <>
              <button type="button" disabled={publicBusy !== null} onClick={() => void setPublic(true, "save")}>{publicBusy === "save" ? SHARE_MODAL_TEXTS.saving : SHARE_MODAL_TEXTS.saveSettings}</button>
              <button type="button" disabled={publicBusy !== null} onClick={() => void setPublic(false, "disable")}>{publicBusy === "disable" ? SHARE_MODAL_TEXTS.disabling : SHARE_MODAL_TEXTS.disable}</button>
            </>
          ) : (
            <button type="button" disabled={publicBusy !== null} onClick={() => void setPublic(true, "enable")}>{publicBusy === "enable" ? SHARE_MODAL_TEXTS.enabling : SHARE_MODAL_TEXTS.enable}</button>
          )}
        </section>
      )}

      <div ref={sharesList} className="share-modal__shares">
        <h3>{SHARE_MODAL_TEXTS.currentlyShared}</h3>
        {shares.length === 0 ? (
          <p>
            <strong>{SHARE_MODAL_TEXTS.noShares}</strong> {SHARE_MODAL_TEXTS.noSharesHint}
          </p>
        ) : (
          <ul aria-label={SHARE_MODAL_TEXTS.currentlyShared}>
            {shares.map((entry) => (
              <li key={entry.id}>
                <span>{entry.name}</span> <span>{entry.email || SHARE_MODAL_TEXTS.noEmail}</span>{" "}
                <span>{entry.type === "user" ? SHARE_MODAL_TEXTS.member : SHARE_MODAL_TEXTS.email}</span>
                <select
                  aria-label={SHARE_MODAL_TEXTS.changePermission}
                  value={entry.permission}
                  disabled={rowBusy === entry.id}
                  onChange={(e) => void changePermission(entry, e.target.value === "edit" ? "edit" : "view")}
                >
                  {permissionOptions}
                </select>
                <button type="button" disabled={rowBusy === entry.id} onClick={() => void remove(entry)}>{SHARE_MODAL_TEXTS.removeAccess}</button>
              </li>
            ))}
          </ul>
        )}
      </div>

      <footer>
        <button type="button" onClick={onClose}>{SHARE_MODAL_TEXTS.cancel}</button>
        {tab !== "public" && (
          <button
            type="button"
            disabled={busy || (tab === "emails" && duplicates.length > 0)}
            title={tab === "emails" && duplicates.length > 0 ? SHARE_MODAL_TEXTS.cannotShareDuplicates : undefined}
            onClick={share}
          >
            {busy ? SHARE_MODAL_TEXTS.sharing : SHARE_MODAL_TEXTS.share}
          </button>
        )}
      </footer>
    </div>
  );
}
