// The view of an "external-url" work tab: the report app in a frame of its
// own origin, handed the cloud session by window messages.
import { useCallback, useEffect, useRef, useState } from "react";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { AUTH_TOKEN_CHANGED_EVENT } from "../../../shared/cloud/client.ts";
import { cloudSession, getSelectedOrganization } from "../../../shared/localBackend/cloudSession.ts";
import { connectReportActivity, ACTIVITY_MESSAGES } from "./reportActivity.ts";
import { readFrameMessage, readUnsavedChanges, REPORT_MESSAGES } from "../../../shared/reports/reportMessages.ts";
import {
  getRuntimeChannel,
  isReportAddress,
  isReportAppUrl,
  reportAppOrigin,
  sameAddress,
  upkeptReportAddress,
  withoutToken,
  withReportCredentials,
} from "../../../shared/reports/reportLinks.ts";
import { readTokenExpiry } from "../../../shared/reports/tokenClaims.ts";
import { getBackendSecret, getPort } from "../../../shared/native/index.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { useTabCloseGuard } from "../../../state/tabCloseGuard.ts";

export const REPORT_FRAME_TEXTS = {
  signInHint: "Reports couldn’t open right now. Please sign in again and retry.",
  defaultTitle: "External Content",
  loading: "Loading reports",
} as const;

export const CREDENTIALS_WAIT_MS = 8000;
export const REVEAL_AFTER_MS = 6000;
export const RENEW_BEFORE_S = 15;
export const REPORT_FRAME_SANDBOX = "allow-same-origin allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox";

function resolvedTheme(): "light" | "dark" {
  return document.documentElement.classList.contains("dark") ? "dark" : "light";
}

function useSelectedOrgId(): string {
  const fromStore = useAuthStore((s) => s.organizations?.selectedOrg?.orgId ?? "");
  if (fromStore) return fromStore;
  const fromSession = getSelectedOrganization()?.orgId;
  return typeof fromSession === "string" ? fromSession : "";
}

function useRootClassVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const observer = new MutationObserver(() => setVersion((v) => v + 1));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    return () => observer.disconnect();
  }, []);
  return version;
}

export default function ReportTabFrame({ tab }: TabViewProps) {
  const address = tab.url ?? "";
  const orgId = useSelectedOrgId();
  const rootVersion = useRootClassVersion();
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const closeActivity = useRef<() => void>(() => {});
  const [src, setSrc] = useState<string | null>(null);
  const [timedOut, setTimedOut] = useState(false);
  // The frame source that has been revealed; a new source starts covered again.
  const [revealedSrc, setRevealedSrc] = useState<string | null>(null);
  const srcRef = useRef<string | null>(null);
  const targetOrigin = reportAppOrigin();
  const reportApp = isReportAppUrl(address);

  // Credentials and address upkeep: the frame exists only while both a token
  // and an organisation are known.
  const recompute = useCallback(() => {
    const token = cloudSession().getAccessToken();
    if (!token || !orgId || !isReportAppUrl(address)) {
      setSrc(null);
      return;
    }
    const next = isReportAddress(address)
      ? upkeptReportAddress(address, { theme: resolvedTheme(), orgId, token })
      : withReportCredentials(address, token, orgId);
    setSrc((current) => (current !== null && sameAddress(current, next) ? current : next));
    const kept = withoutToken(next);
    if (!sameAddress(kept, address)) useTabsStore.getState().updateTab(tab.id, { url: kept });
  }, [address, orgId, tab.id]);

  useEffect(() => {
    // The token and the tab's address live outside React; the frame follows them.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    recompute();
  }, [recompute, rootVersion]);

  const created = src !== null;
  useEffect(() => {
    if (created) return;
    const timer = setTimeout(() => setTimedOut(true), CREDENTIALS_WAIT_MS);
    return () => clearTimeout(timer);
  }, [created]);

  useEffect(() => {
    srcRef.current = src;
    if (src === null) return;
    const timer = setTimeout(() => setRevealedSrc(src), REVEAL_AFTER_MS);
    return () => clearTimeout(timer);
  }, [src]);
  const revealed = src !== null && revealedSrc === src;

  const sendReportAuth = useCallback(async () => {
    const frameWindow = frameRef.current?.contentWindow;
    let token = cloudSession().getAccessToken();
    if (!frameWindow || !token || !orgId) return;
    const expiry = readTokenExpiry(token);
    if (expiry > 0 && expiry <= Date.now() / 1000 + RENEW_BEFORE_S) {
      try {
        token = await cloudSession().refreshSession();
      } catch {
        return;
      }
    }
    const target = frameRef.current?.contentWindow;
    if (!target || !token) return;
    target.postMessage(
      { type: REPORT_MESSAGES.authRefresh, version: 1, token, orgId, salesChannel: getRuntimeChannel() },
      targetOrigin,
    );
  }, [orgId, targetOrigin]);

  const openActivity = useCallback(() => {
    closeActivity.current();
    closeActivity.current = () => {};
    const frameWindow = frameRef.current?.contentWindow;
    if (!frameWindow || !reportApp) return;
    closeActivity.current = connectReportActivity({
      tabId: tab.id,
      source: () => tab.title || "Reports",
      frameWindow,
      targetOrigin,
    });
  }, [reportApp, tab.id, tab.title, targetOrigin]);

  useEffect(() => () => closeActivity.current(), []);

  // A new load of the frame starts with nothing unsaved; so does a tab without a frame.
  const markUnsaved = useCallback((unsaved: boolean) => useTabCloseGuard.getState().setUnsaved(tab.id, unsaved), [tab.id]);
  useEffect(() => {
    markUnsaved(false);
    return () => markUnsaved(false);
  }, [src, markUnsaved]);

  useEffect(() => {
    const onToken = () => {
      if (src === null) recompute();
      else void sendReportAuth();
    };
    window.addEventListener(AUTH_TOKEN_CHANGED_EVENT, onToken);
    return () => window.removeEventListener(AUTH_TOKEN_CHANGED_EVENT, onToken);
  }, [src, recompute, sendReportAuth]);

  // Only this tab's frame, from the report app's exact origin, is heard.
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const frameWindow = frameRef.current?.contentWindow;
      const data = reportApp ? readFrameMessage(event, frameWindow, targetOrigin) : null;
      if (!frameWindow || !data) return;
      switch (data.type) {
        case REPORT_MESSAGES.authRequest:
          void sendReportAuth();
          break;
        case REPORT_MESSAGES.ready:
          setRevealedSrc(srcRef.current);
          break;
        case ACTIVITY_MESSAGES.request:
          openActivity();
          break;
        case REPORT_MESSAGES.unsavedChanges: {
          const unsaved = readUnsavedChanges(data);
          if (unsaved !== null) markUnsaved(unsaved);
          break;
        }
        case REPORT_MESSAGES.portRequest:
          // The local backend's port and launch secret, for this tab's own frame only: the frame
          // has no bridge.
          Promise.all([getPort(), getBackendSecret()]).then(
            ([port, secret]) => frameWindow.postMessage({ type: REPORT_MESSAGES.port, version: 1, port, secret }, targetOrigin),
            () => undefined,
          );
          break;
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [reportApp, targetOrigin, sendReportAuth, openActivity, markUnsaved]);

  if (src === null) {
    return timedOut ? (
      <div className="tw-report-frame tw-report-frame--hint" role="status">
        {REPORT_FRAME_TEXTS.signInHint}
      </div>
    ) : (
      <div className="tw-report-frame tw-report-frame--skeleton">
        <Spinner label={REPORT_FRAME_TEXTS.loading} />
      </div>
    );
  }
  return (
    <div className="tw-report-frame" data-testid="report-tab-frame">
      <iframe
        key={src}
        ref={frameRef}
        src={src}
        title={tab.title || REPORT_FRAME_TEXTS.defaultTitle}
        sandbox={REPORT_FRAME_SANDBOX}
        className="tw-report-frame__frame"
        onLoad={() => {
          markUnsaved(false);
          void sendReportAuth();
          openActivity();
        }}
      />
      {revealed ? null : (
        <div className="tw-report-frame__skeleton" data-testid="report-frame-skeleton">
          <Spinner label={REPORT_FRAME_TEXTS.loading} />
        </div>
      )}
    </div>
  );
}
