import { mountReportPage } from "../../report-ui/mount";
import { ReportViewer } from "./ReportViewer";

mountReportPage(<ReportViewer />);
