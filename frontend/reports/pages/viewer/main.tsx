import { mountReportPage } from "../../report-ui/mount";
import { ViewerPage } from "./ViewerPage.tsx";

mountReportPage(<ViewerPage />);
