import { backendStatusService } from "../state/backendStatusService.ts";
import { mongoServiceClient } from "../shared/localBackend/index.ts";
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
