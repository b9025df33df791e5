import { ReportFrame } from "../../report-ui/ReportFrame";

export function ReportViewer() {
  return (
    <ReportFrame heading="Report">
      <p>Open a shared report to view it here.</p>
    </ReportFrame>
  );
}
