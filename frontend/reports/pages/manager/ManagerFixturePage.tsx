import { useEffect, useMemo, useState } from "react";
import { ReportManager } from "../../report-ui/manager/ReportManager.tsx";
import type { ListPagination } from "../../report-ui/manager/Pagination.tsx";
import type { ReportListEntry } from "../../report-ui/manager/ReportDashboard.tsx";
import { reportsApi } from "../../report-ui/reportsApi.ts";
import { ShareService } from "../../report-ui/shareService.ts";
import { reportQueryFunction } from "../../report-ui/viewer/reportQuery.ts";

export function ManagerFixturePage() {
  const [reports, setReports] = useState<ReportListEntry[]>([]);
  const [pagination, setPagination] = useState<ListPagination | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [page, setPage] = useState({ number: 1, size: 10 });
  const shareService = useMemo(() => new ShareService(reportsApi), []);

  useEffect(() => {
    let live = true;
    reportsApi.getMyReports(page.number, page.size).then(
      (reply) => {
        if (!live) return;
        const data = reply.data as { reports: ReportListEntry[]; pagination: Record<string, number | boolean> };
        const p = data.pagination;
        setReports(data.reports);
        setPagination({
          currentPage: Number(p.currentPage),
          totalPages: Number(p.totalPages),
          totalItems: Number(p.totalReports),
          itemsPerPage: Number(p.reportsPerPage),
          hasNext: p.hasNextPage === true,
          hasPrevious: p.hasPrevPage === true,
        });
        setLoading(false);
      },
      (failure: unknown) => {
        if (!live) return;
        setError(failure instanceof Error ? failure.message : String(failure));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [page]);

  return (
    <ReportManager
      reports={reports}
      pagination={pagination}
      loading={loading}
      error={error}
      onDismissError={() => setError(null)}
      shareService={shareService}
      selectedReport={null}
      reportData={null}
      onSelectReport={() => {}}
      onBackToList={() => {}}
      onPageChange={(number) => setPage({ ...page, number })}
      onPageSizeChange={(size) => setPage({ number: 1, size })}
      query={reportQueryFunction(reportsApi, "")}
    />
  );
}
