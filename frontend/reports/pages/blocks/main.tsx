import { mountReportPage } from "../../report-ui/mount";
import { BlocksFixturePage } from "./BlocksFixturePage";

const startedAt = performance.now();
const count = Number(new URLSearchParams(location.search).get("count"));
mountReportPage(<BlocksFixturePage count={Number.isInteger(count) && count > 0 ? count : null} startedAt={startedAt} />);
