import { ReportFrame } from "../../report-ui/ReportFrame";

export function ReportAuth() {
  return (
    <ReportFrame heading="Signing you in">
      <p>The report application receives your session from Tarnwick.</p>
    </ReportFrame>
  );
}
