import { mountReportPage } from "../../report-ui/mount";
import { RealBuilderApp } from "./RealBuilderApp";

mountReportPage(<RealBuilderApp />);
