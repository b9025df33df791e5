import { mountReportPage } from "../../report-ui/mount";
import { ManagerFixturePage } from "./ManagerFixturePage.tsx";

// Test builds only: the report list and share dialog over the signed-in cloud session, so the
// end-to-end suite can share a report before the workspace page wires them in.
mountReportPage(<ManagerFixturePage />);
