import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { ReportApp } from "./ReportApp.tsx";
import "../../app/shared/ui/fonts.css";
import "./report-ui.css";

export function mountReportPage(page: ReactNode) {
  const container = document.getElementById("root");
  if (container) {
    createRoot(container).render(
      <StrictMode>
        <ReportApp>{page}</ReportApp>
      </StrictMode>,
    );
  }
}
