import { useState } from "react";
import { reportsApi } from "../reportsApi.ts";
import { failureMessage, unwrap, type ReportsRequester } from "./attachmentRequests.ts";
import { AppError } from "./dataSourceRules.ts";

export const CONVERT_TEXTS = {
  title: "This is a legacy single-source report.",
  body: "Convert it to a real data source so it appears in the Data Sources manager and can be attached to other reports.",
  button: "Convert to a data source",
  running: "Converting…",
  failed: "Conversion failed",
  noId: "Worker returned no data_source_id",
  fallback: "Failed to convert report",
  done: "Converted to a data source. Reload to see it in the right-rail panel.",
} as const;

type Converter = Pick<typeof reportsApi, "convertReportToDataSource">;

/** The new data source's id, or a failure with the reply's error. */
export async function convertLegacyReport(reportId: string, api: Converter = reportsApi): Promise<string> {
  const reply = (await api.convertReportToDataSource(reportId)) as Record<string, unknown>;
  if (reply.success === false) throw new AppError(typeof reply.error === "string" && reply.error ? reply.error : CONVERT_TEXTS.failed);
  const data = unwrap(reply).data as { data_source_id?: unknown } | undefined;
  const id = data?.data_source_id ?? reply.data_source_id;
  if (typeof id !== "string" || id === "") throw new AppError(CONVERT_TEXTS.noId);
  return id;
}

export interface LegacyConvertBannerProps {
  reportId: string;
  onConverted: (dataSourceId: string) => Promise<void> | void;
  api?: Converter & Partial<ReportsRequester>;
}

export function LegacyConvertBanner({ reportId, onConverted, api = reportsApi }: LegacyConvertBannerProps) {
  const [state, setState] = useState<"idle" | "running" | "done">("idle");
  const [error, setError] = useState<string | null>(null);
  if (state === "done") return <p data-testid="legacy-convert-banner-done">{CONVERT_TEXTS.done}</p>;

  const convert = async () => {
    setState("running");
    setError(null);
    try {
      const id = await convertLegacyReport(reportId, api);
      setState("done");
      await onConverted(id);
    } catch (failure) {
      setState((current) => (current === "done" ? current : "idle"));
      setError(failureMessage(failure, CONVERT_TEXTS.fallback));
    }
  };

  return (
    <div data-testid="legacy-convert-banner" className="ds-legacy-banner" role="region" aria-label={CONVERT_TEXTS.title}>
      <strong>{CONVERT_TEXTS.title}</strong>
      <p>{CONVERT_TEXTS.body}</p>
      <button type="button" data-testid="legacy-convert-banner-button" disabled={state === "running"} onClick={() => void convert()}>
        {state === "running" ? CONVERT_TEXTS.running : CONVERT_TEXTS.button}
      </button>
      {error && (
        <p role="alert" data-testid="legacy-convert-banner-error">
          {error}
        </p>
      )}
    </div>
  );
}
