// The local backend client: the transport with one resource of the backend's
// HTTP API on top of another. Every reply is typed in replies.ts.
import { withCollections } from "./resources/collections.ts";
import { withConnections } from "./resources/connections.ts";
import { withDatabases } from "./resources/databases.ts";
import { withDocuments } from "./resources/documents.ts";
import { withExports } from "./resources/exports.ts";
import { withFolders } from "./resources/folders.ts";
import { withImports } from "./resources/imports.ts";
import { withIndexes } from "./resources/indexes.ts";
import { withQueries } from "./resources/queries.ts";
import { withQueryHistory } from "./resources/queryHistory.ts";
import { withReports } from "./resources/reports.ts";
import { withShell } from "./resources/shell.ts";
import { withShellSettings } from "./resources/shellSettings.ts";
import { withTeamConnections } from "./resources/teamConnections.ts";
import { LocalBackendTransport } from "./transport.ts";

export {
  BROWSER_CLIENT_TYPE,
  type ClientType,
  DESKTOP_CLIENT_TYPE,
  failureCode,
  failureMessage,
  type JsonBody,
  LocalBackendTransport,
  PORT_ATTEMPTS,
  PORT_RETRY_DELAY_MS,
  type RequestOptions,
} from "./transport.ts";

// Each resource extends the one before it; the order carries no meaning.
const WithConnections = withConnections(LocalBackendTransport);
const WithDatabases = withDatabases(WithConnections);
const WithCollections = withCollections(WithDatabases);
const WithDocuments = withDocuments(WithCollections);
const WithQueries = withQueries(WithDocuments);
const WithShellSettings = withShellSettings(WithQueries);
const WithExports = withExports(WithShellSettings);
const WithShell = withShell(WithExports);
const WithImports = withImports(WithShell);
const WithQueryHistory = withQueryHistory(WithImports);
const WithFolders = withFolders(WithQueryHistory);
const WithIndexes = withIndexes(WithFolders);
const WithTeamConnections = withTeamConnections(WithIndexes);

export class LocalBackendClient extends withReports(WithTeamConnections) {}

/** The name the callers know the client by. */
export const MongoServiceClient = LocalBackendClient;
export type MongoServiceClient = LocalBackendClient;

export const mongoServiceClient = new LocalBackendClient();
