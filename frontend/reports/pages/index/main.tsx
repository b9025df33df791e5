import { mountReportPage } from "../../report-ui/mount";
import { ReportsHome } from "./ReportsHome";

mountReportPage(<ReportsHome />);
