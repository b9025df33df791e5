import { useEffect, useMemo, useState } from "react";
import { reportsApi } from "../../report-ui/reportsApi.ts";
import { useReportAuthConfig } from "../../report-ui/useReportAuthConfig.ts";
import { ReportNotFound } from "../../report-ui/viewer/ReportNotFound.tsx";
import { ReportViewer } from "../../report-ui/viewer/ReportViewer.tsx";
import { reportQueryFunction } from "../../report-ui/viewer/reportQuery.ts";
import { VIEWER_PAGE_TEXTS, viewedReport, viewerLoadError, type ViewedReport } from "../../report-ui/viewer/viewerPageRules.ts";
import { TarnwickMark } from "../../../app/shared/ui/TarnwickMark.tsx";

function Logo() {
  return (
    <div className="report-frame__header">
      <span className="report-frame__brand" aria-label="Tarnwick"><TarnwickMark size={16} /> Tarnwick</span>
    </div>
  );
}

type Loaded = { state: "loading" } | { state: "failed"; message: string } | { state: "missing" } | { state: "ready"; report: ViewedReport };

/** The stand-alone read-only page for one report, opened by its `reportId`. */
export function ViewerPage() {
  const config = useReportAuthConfig();
  const reportId = useMemo(() => new URLSearchParams(location.search).get("reportId") ?? "", []);
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const query = useMemo(() => reportQueryFunction(reportsApi, reportId), [reportId]);

  useEffect(() => {
    document.title = VIEWER_PAGE_TEXTS.pageTitle;
  }, []);

  useEffect(() => {
    if (!config.isConfigured || !reportId) return;
    let live = true;
    reportsApi.getReport(reportId).then(
      (reply) => live && setLoaded(reply ? { state: "ready", report: viewedReport(reply, reportId) } : { state: "missing" }),
      (error: unknown) => live && setLoaded({ state: "failed", message: viewerLoadError(error, reportId) }),
    );
    return () => {
      live = false;
    };
  }, [config.isConfigured, reportId]);

  if (!config.hydrated) return null;
  if (!config.isConfigured) {
    return (
      <main className="report-frame">
        <Logo />
        <section className="report-frame__body">
          <h1>{VIEWER_PAGE_TEXTS.heading}</h1>
          <p>{VIEWER_PAGE_TEXTS.needsConfiguration}</p>
          <a href="/">{VIEWER_PAGE_TEXTS.configure}</a>
        </section>
      </main>
    );
  }
  const toHome = () => location.assign("/");
  let body;
  if (!reportId || loaded.state === "missing") body = <ReportNotFound reportId={reportId} onBack={toHome} />;
  else if (loaded.state === "loading") body = <p role="status">{VIEWER_PAGE_TEXTS.loading}</p>;
  else if (loaded.state === "failed") body = <ReportNotFound title={VIEWER_PAGE_TEXTS.errorTitle} message={loaded.message} reportId={reportId} onBack={toHome} />;
  else {
    const { report } = loaded;
    const columns = report.dataframe_schema.columns;
    body = (
      <ReportViewer
        reportId={report._id}
        title={report.name}
        description={report.description}
        schema={columns}
        blocks={report.visualizations}
        layout={report.canvas_layout}
        attachments={report.data_sources}
        query={query}
        gridCanvas
        freePlacement={false}
      />
    );
  }
  return (
    <main className="report-frame">
      <Logo />
      {body}
    </main>
  );
}
