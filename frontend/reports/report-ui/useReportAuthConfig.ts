import { useCallback, useEffect, useState } from "react";
import { REPORT_AUTH_UPDATED_EVENT, reportAuthConfig, type ReportAuthRead, type ReportAuthValues } from "./reportAuthConfig.ts";

export const REREAD_EVERY_MS = 5000;
const UNREAD: ReportAuthRead = {
  endpoint: "",
  authorization: "",
  organizationId: "",
  salesChannel: "",
  isConfigured: false,
  hydrated: false,
};

function same(a: ReportAuthRead, b: ReportAuthRead): boolean {
  return (Object.keys(a) as (keyof ReportAuthRead)[]).every((key) => a[key] === b[key]);
}

export function useReportAuthConfig() {
  const [config, setState] = useState<ReportAuthRead>(UNREAD);
  const refreshConfig = useCallback(() => {
    const read = reportAuthConfig.get();
    setState((current) => (same(current, read) ? current : read));
    return read;
  }, []);
  useEffect(() => {
    // The stores are outside React: the first read happens once mounted, so pages wait for it.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    refreshConfig();
    window.addEventListener(REPORT_AUTH_UPDATED_EVENT, refreshConfig);
    const timer = setInterval(refreshConfig, REREAD_EVERY_MS);
    return () => {
      window.removeEventListener(REPORT_AUTH_UPDATED_EVENT, refreshConfig);
      clearInterval(timer);
    };
  }, [refreshConfig]);
  const setConfig = useCallback(
    (values: ReportAuthValues) => {
      const ok = reportAuthConfig.set(values);
      refreshConfig();
      return ok;
    },
    [refreshConfig],
  );
  const clearConfig = useCallback(() => {
    reportAuthConfig.clear();
    refreshConfig();
  }, [refreshConfig]);
  return { ...config, setConfig, clearConfig, refreshConfig };
}
