import { ReportFrame } from "../../report-ui/ReportFrame";

export function ReportsHome() {
  return (
    <ReportFrame heading="Reports">
      <p>Your reports will appear here.</p>
    </ReportFrame>
  );
}
