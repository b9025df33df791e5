// The connection record as the front-end sends it (ConnectionConfig), split into what may be
// written to this program's files and what belongs in the keyring.
import { badRequest } from "../errors.js";

export interface CertificateFile {
  filename: string;
  content?: string;
}
export type CertificateField = string | CertificateFile;

export interface ServerConfig {
  type?: string;
  host?: string | string[];
  port?: number;
  replica_set?: string;
  srv_record?: boolean;
}

export interface AuthConfig {
  mechanism?: string;
  username?: string;
  password?: string;
  auth_source?: string;
  [key: string]: unknown;
}

export interface SslConfig {
  enabled?: boolean;
  allow_invalid_certificates?: boolean;
  allow_invalid_hostnames?: boolean;
  tls_protocol?: string;
  ca_file?: CertificateField;
  client_certificate?: CertificateField;
  client_key?: CertificateField;
  certificate_passphrase?: string;
}

export interface ConnectionConfig {
  name?: string;
  folder_id?: string | null;
  read_only?: boolean;
  description?: string;
  database?: string;
  server?: ServerConfig;
  auth?: AuthConfig;
  ssl?: SslConfig;
  options?: Record<string, unknown>;
  [key: string]: unknown;
}

/** What the keyring keeps for one connection. */
export interface ConnectionSecrets {
  password?: string;
  certificate_passphrase?: string;
  ca_file?: string;
  client_certificate?: string;
  client_key?: string;
}

export const CERTIFICATE_FIELDS = ["ca_file", "client_certificate", "client_key"] as const;

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** Checks the shape of a record from a request body; only what the driver needs must be right. */
export function readConfig(body: unknown): ConnectionConfig {
  if (!isObject(body)) throw badRequest("Invalid configuration: the connection must be an object");
  const config = body as ConnectionConfig;
  const server = config.server;
  if (server !== undefined && !isObject(server)) throw badRequest("Invalid configuration: server must be an object");
  for (const section of ["auth", "ssl", "options"] as const) {
    if (config[section] !== undefined && !isObject(config[section])) {
      throw badRequest(`Invalid configuration: ${section} must be an object`);
    }
  }
  for (const field of CERTIFICATE_FIELDS) {
    const value = config.ssl?.[field];
    if (value === undefined || typeof value === "string") continue;
    if (!isObject(value) || typeof value.filename !== "string" || (value.content !== undefined && typeof value.content !== "string")) {
      throw badRequest(`Invalid configuration: ${field} must be a path or a certificate file`);
    }
  }
  return structuredClone(config);
}

/** The record without its secrets, and the secrets apart. */
export function splitSecrets(config: ConnectionConfig): { record: ConnectionConfig; secrets: ConnectionSecrets } {
  const record = structuredClone(config);
  const secrets: ConnectionSecrets = {};
  if (record.auth && typeof record.auth.password === "string") {
    if (record.auth.password !== "") secrets.password = record.auth.password;
    delete record.auth.password;
  }
  if (record.ssl) {
    if (typeof record.ssl.certificate_passphrase === "string") {
      if (record.ssl.certificate_passphrase !== "") secrets.certificate_passphrase = record.ssl.certificate_passphrase;
      delete record.ssl.certificate_passphrase;
    }
    for (const field of CERTIFICATE_FIELDS) {
      const value = record.ssl[field];
      if (value && typeof value === "object" && typeof value.content === "string") {
        secrets[field] = value.content;
        record.ssl[field] = { filename: value.filename };
      }
    }
  }
  return { record, secrets };
}

/** The record with its secrets put back where the front-end sent them. */
export function joinSecrets(record: ConnectionConfig, secrets: ConnectionSecrets): ConnectionConfig {
  const config = structuredClone(record);
  if (secrets.password !== undefined) config.auth = { ...config.auth, password: secrets.password };
  if (secrets.certificate_passphrase !== undefined) {
    config.ssl = { ...config.ssl, certificate_passphrase: secrets.certificate_passphrase };
  }
  for (const field of CERTIFICATE_FIELDS) {
    const content = secrets[field];
    const value = config.ssl?.[field];
    if (content !== undefined && value && typeof value === "object") config.ssl![field] = { ...value, content };
  }
  return config;
}

export const hasSecrets = (secrets: ConnectionSecrets): boolean => Object.keys(secrets).length > 0;

function hostList(server: ServerConfig): string[] {
  const host = server.host;
  if (Array.isArray(host)) return host.map(String);
  if (typeof host === "string" && host !== "") {
    if (server.type === "replica_set") return host.split(",").map((entry) => entry.trim()).filter(Boolean);
    return [server.port !== undefined ? `${host}:${server.port}` : host];
  }
  return [];
}

export const isSrv = (config: ConnectionConfig): boolean =>
  config.server?.srv_record === true || config.server?.type === "dns_seedlist";

/** The driver's address: hosts only. Credentials and options travel as driver options, never in it. */
export function driverAddress(config: ConnectionConfig): string {
  const server = config.server ?? {};
  if (isSrv(config)) {
    const [first] = hostList({ ...server, port: undefined });
    if (!first) throw badRequest("Invalid configuration: a host is required");
    return `mongodb+srv://${first.split(":")[0]}/`;
  }
  const hosts = hostList(server);
  if (hosts.length === 0) throw badRequest("Invalid configuration: a host is required");
  return `mongodb://${hosts.join(",")}/`;
}

/** The connection string shown under the name: no password, ever. */
export function displayUri(config: ConnectionConfig): string {
  const auth = config.auth ?? {};
  const user = auth.mechanism && auth.mechanism !== "none" && auth.username ? `${encodeURIComponent(auth.username)}@` : "";
  let address: string;
  try {
    address = driverAddress(config);
  } catch {
    return "";
  }
  const [scheme, rest] = address.split("://");
  const params = new URLSearchParams();
  if (config.server?.replica_set) params.set("replicaSet", config.server.replica_set);
  if (user) {
    params.set("authMechanism", String(auth.mechanism));
    if (auth.auth_source) params.set("authSource", auth.auth_source);
  }
  if (config.ssl?.enabled) params.set("tls", "true");
  const search = params.toString();
  return `${scheme}://${user}${rest}${search ? `?${search}` : ""}`;
}
