import { useCallback, useEffect, useState } from "react";
import { mountReportPage } from "../../report-ui/mount";
import { DataSourceAttachmentPanel } from "../../report-ui/dataSources/DataSourceAttachmentPanel.tsx";
import type { AttachedDataSource } from "../../report-ui/layout/reportDocument.ts";
import { reportsApi } from "../../report-ui/reportsApi.ts";

// Test builds only: the data-source panel of the report named by "reportId", read from the
// cloud with the page session's credentials, so the end-to-end suite can drive its actions.
const reportId = new URLSearchParams(location.search).get("reportId") ?? "";

function DataSourcesFixture() {
  const [attachments, setAttachments] = useState<AttachedDataSource[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  const reload = useCallback(async () => {
    const reply = await reportsApi.getReport(reportId);
    const list = (reply.data as { data_sources?: AttachedDataSource[] } | undefined)?.data_sources ?? [];
    setAttachments(list);
    document.body.dataset.attachmentsLoaded = String(Number(document.body.dataset.attachmentsLoaded ?? 0) + 1);
  }, []);

  useEffect(() => {
    Promise.resolve()
      .then(reload)
      .catch((failure: unknown) => setError(failure instanceof Error ? failure.message : String(failure)));
  }, [reload]);

  if (error) return <p role="alert">{error}</p>;
  if (!attachments) return <p>Loading…</p>;
  return (
    <div style={{ display: "flex", justifyContent: "flex-end", minHeight: "100vh" }}>
      <DataSourceAttachmentPanel reportId={reportId} attachments={attachments} onChanged={reload} />
    </div>
  );
}

mountReportPage(<DataSourcesFixture />);
