import { backendStatusService } from "../services/backendStatusService.ts";
import { mongoServiceClient } from "../services/mongoService/index.ts";
import { BackendDiagnostics, type DiagnosticsSources } from "./BackendDiagnostics.tsx";

const sources: DiagnosticsSources = {
  getState: () => backendStatusService.getState(),
  subscribe: (listener) => backendStatusService.subscribe(listener),
  getPort: () => mongoServiceClient.getPort(),
  getConnections: () => mongoServiceClient.getConnections(),
};

export default function HomePage() {
  return <BackendDiagnostics sources={sources} />;
}
