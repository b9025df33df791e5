import { mountReportPage } from "../../report-ui/mount";
import { ReportAuth } from "./ReportAuth";

mountReportPage(<ReportAuth />);
