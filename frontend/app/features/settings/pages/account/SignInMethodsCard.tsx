import { useEffect, useState } from "react";
import { accountSecurityService, type LinkedProvider, type ProviderId } from "../../account/api/accountServices.ts";
import { ReauthCancelledError, withReauth } from "../../account/api/reauth.ts";
import { cloudOrigin, DESKTOP_CLIENT } from "../../../../shared/cloud/config.ts";
import { isApiRequestError } from "../../../../shared/cloud/errors.ts";
import { isDesktopApp } from "../../../../shared/native/index.ts";
import { openExternal } from "../../../../shared/site/openExternal.ts";
import { GitHubIcon, GoogleIcon } from "../../auth/ProviderIcons.tsx";
import { Button } from "../../../../shared/ui/Button.tsx";
import { announce } from "../announce.ts";
import { ConfirmActionDialog } from "../kit/ConfirmActionDialog.tsx";
import { EmptyState } from "../kit/EmptyState.tsx";
import { LoadError } from "../kit/LoadError.tsx";
import { Pill } from "../kit/Pill.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";
import { useSettingsLoader } from "../kit/useSettingsLoader.ts";
import { checkedLinkAddress, linkedDescription, linkFailedText, PROVIDERS, unlinkDescription } from "./signInMethodsRules.ts";

const ICONS: Record<ProviderId, () => React.JSX.Element> = { google: GoogleIcon, github: GitHubIcon };

/** Starts linking: the service's address, checked, opened in the system browser (desktop) or this tab. */
async function startLink(provider: ProviderId, name: string, twoFactorEnabled: boolean): Promise<"opened" | "navigated"> {
  const desktop = isDesktopApp();
  const reply = await withReauth({ description: `Confirm it’s you to link your ${name} account.`, twoFactorEnabled }, (token) =>
    accountSecurityService.startProviderLink(provider, desktop ? DESKTOP_CLIENT : "web", token),
  );
  const address = checkedLinkAddress(reply.url, cloudOrigin());
  if (address === null) throw new Error(linkFailedText(name));
  if (!desktop) {
    location.assign(address);
    return "navigated";
  }
  try {
    await openExternal(address);
  } catch {
    throw new Error(linkFailedText(name));
  }
  return "opened";
}

export function SignInMethodsCard({ twoFactorEnabled }: { twoFactorEnabled: boolean }) {
  const providers = useSettingsLoader(() => accountSecurityService.listProviders(), "Couldn't load your sign-in methods.");
  const { reload, setData } = providers;
  const [starting, setStarting] = useState<ProviderId | null>(null);
  const [pending, setPending] = useState<ProviderId[]>([]);
  const [rowErrors, setRowErrors] = useState<Partial<Record<ProviderId, string>>>({});
  const [unlinking, setUnlinking] = useState<{ id: ProviderId; name: string; providerEmail: string | null | undefined } | null>(null);

  const linkedOf = (id: ProviderId): LinkedProvider | undefined => (providers.data ?? []).find((item) => item.provider === id);
  const waiting = pending.filter((id) => !linkedOf(id));

  // The browser flow ends outside the window: look again when the user comes back.
  useEffect(() => {
    if (waiting.length === 0) return;
    const onVisible = () => {
      if (document.visibilityState === "visible") void reload();
    };
    const onFocus = () => void reload();
    document.addEventListener("visibilitychange", onVisible);
    window.addEventListener("focus", onFocus);
    return () => {
      document.removeEventListener("visibilitychange", onVisible);
      window.removeEventListener("focus", onFocus);
    };
  }, [waiting.length, reload]);

  const link = async (id: ProviderId, name: string) => {
    setStarting(id);
    setRowErrors((errors) => ({ ...errors, [id]: undefined }));
    try {
      if ((await startLink(id, name, twoFactorEnabled)) === "opened") {
        setPending((ids) => (ids.includes(id) ? ids : [...ids, id]));
        announce(`Continue in your browser to link ${name}.`);
      }
    } catch (error) {
      if (error instanceof ReauthCancelledError) return;
      const message = isApiRequestError(error) || error instanceof Error ? error.message || linkFailedText(name) : linkFailedText(name);
      setRowErrors((errors) => ({ ...errors, [id]: message }));
      announce(message, "assertive");
    } finally {
      setStarting(null);
    }
  };

  let body;
  if (providers.loading && !providers.data) body = <SkeletonRows label="Loading sign-in methods" />;
  else if (providers.error && !providers.data) body = <LoadError title="Couldn't load sign-in methods" message={providers.error} onRetry={() => void reload()} />;
  else if (!providers.data) body = <EmptyState title="No sign-in methods to show" />;
  else
    body = PROVIDERS.map(({ id, name }) => {
      const linked = linkedOf(id);
      const Icon = ICONS[id];
      return (
        <SettingRow
          key={id}
          label={name}
          description={
            <>
              <span className="tw-provider-label" aria-hidden="true">
                <Icon />
              </span>
              {linked ? linkedDescription(linked) : `Not linked. Link it to sign in with ${name}.`}
            </>
          }
          takesEffect="Your next sign-in, on every device"
          control={
            linked ? (
              <>
                <Pill tone="success">Linked</Pill>
                <Button variant="outline" onClick={() => setUnlinking({ id, name, providerEmail: linked.providerEmail })}>
                  Unlink
                </Button>
              </>
            ) : (
              <>
                <Pill>Not linked</Pill>
                <Button disabled={starting !== null} onClick={() => void link(id, name)}>
                  {starting === id ? "Opening…" : "Link"}
                </Button>
              </>
            )
          }
          status={
            <>
              {waiting.includes(id) ? <p>{`Finish linking ${name} in your browser. When it’s done, Tarnwick signs you in again with the linked account.`}</p> : null}
              {rowErrors[id] ? (
                <p className="tw-field-error" role="alert">
                  {rowErrors[id]}
                </p>
              ) : null}
            </>
          }
        />
      );
    });

  return (
    <SectionCard title="Sign-in methods" description="Your password always works. Linking Google or GitHub adds a faster way to sign in to the same account.">
      <div data-testid="sign-in-methods-section">{body}</div>
      <ConfirmActionDialog
        open={unlinking !== null}
        onOpenChange={(open) => !open && setUnlinking(null)}
        title={`Unlink ${unlinking?.name ?? ""}?`}
        description={unlinking ? unlinkDescription(unlinking.name, unlinking.providerEmail) : ""}
        details={<p>We’ll email you about this change.</p>}
        confirmLabel="Unlink"
        pendingLabel="Unlinking…"
        destructive
        action={async () => {
          const { id, name } = unlinking!;
          const list = await withReauth({ description: `Confirm it’s you to unlink your ${name} account.`, twoFactorEnabled }, (token) =>
            accountSecurityService.unlinkProvider(id, token),
          );
          setData(list);
          setPending((ids) => ids.filter((other) => other !== id));
          announce(`${name} unlinked`);
        }}
      />
    </SectionCard>
  );
}
