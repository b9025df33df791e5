// The form and the record the backend keeps (ConnectionConfig), both ways.
import {
  COMPRESSORS,
  DEFAULT_PORT,
  defaultConnectionForm,
  writeConcernValue,
  type AuthMechanism,
  type CertificateField,
  type Compressor,
  type ConnectionForm,
  type ConnectionType,
  type HostEntry,
  type NumberValue,
  type ReadPreference,
  type TlsProtocol,
} from "../../../shared/connectionForm/connectionForm.ts";

/**
 * Host names under this domain are the database vendor's hosted clusters,
 * reached through their DNS seedlist whatever type the form says.
 */
export const HOSTED_CLUSTER_DOMAIN_SUFFIX = ".mongodb.net";

export type CertificateRecord = string | { filename: string; content?: string };

export interface ConnectionConfig {
  name: string;
  folder_id: string;
  read_only: boolean;
  database?: string;
  server: { type: ConnectionType; host: string | string[]; port?: number; replica_set?: string; srv_record: boolean };
  auth: {
    mechanism: AuthMechanism;
    username?: string;
    password?: string;
    auth_source: string;
    show_auth_db: boolean;
    show_role_databases: boolean;
  };
  ssl: {
    enabled: boolean;
    allow_invalid_certificates: boolean;
    allow_invalid_hostnames: boolean;
    tls_protocol: TlsProtocol;
    ca_file?: CertificateRecord;
    client_certificate?: CertificateRecord;
    client_key?: CertificateRecord;
    certificate_passphrase?: string;
  };
  options: {
    connectTimeoutMS: number;
    socketTimeoutMS: number;
    serverSelectionTimeoutMS: number;
    heartbeatFrequencyMS: number;
    localThresholdMS: number;
    maxPoolSize: number;
    minPoolSize: number;
    maxIdleTimeMS: number;
    readPreference: ReadPreference;
    retryWrites: boolean;
    retryReads: boolean;
    compressors: Compressor[];
    w: number | "majority";
    wtimeoutMS: number;
    journal: boolean;
  };
}

export function isHostedClusterHost(hostname: string | undefined): boolean {
  return (hostname ?? "").toLowerCase().includes(HOSTED_CLUSTER_DOMAIN_SUFFIX);
}

const num = (value: NumberValue): number => (value === null || Number.isNaN(value) ? 0 : value);

function certificate(field: CertificateField): CertificateRecord | undefined {
  if (field === "") return undefined;
  return field;
}

/** The record a save or a test sends. */
export function formToConfig(form: ConnectionForm): ConnectionConfig {
  const { general, authentication: auth, ssl, advanced } = form;
  const first = general.hosts[0] ?? { hostname: "", port: DEFAULT_PORT };
  const seedlist = general.connectionType === "dns_seedlist" || isHostedClusterHost(first.hostname);
  const type: ConnectionType = seedlist ? "dns_seedlist" : general.connectionType;
  const server: ConnectionConfig["server"] =
    type === "replica_set"
      ? { type, host: general.hosts.map((host) => `${host.hostname}:${num(host.port)}`), srv_record: false }
      : { type, host: first.hostname, port: num(first.port), srv_record: seedlist };
  if (general.replicaSet?.name) server.replica_set = general.replicaSet.name;

  const config: ConnectionConfig = {
    name: general.name,
    folder_id: general.folder_id,
    read_only: advanced.readOnly,
    server,
    auth: { mechanism: auth.mechanism, auth_source: auth.authSource, show_auth_db: true, show_role_databases: true },
    ssl: {
      enabled: ssl.enabled,
      allow_invalid_certificates: ssl.allowInvalidCertificates,
      allow_invalid_hostnames: ssl.allowInvalidHostnames,
      tls_protocol: ssl.protocol,
    },
    options: {
      connectTimeoutMS: num(advanced.timeouts.connectTimeoutMS),
      socketTimeoutMS: num(advanced.timeouts.socketTimeoutMS),
      serverSelectionTimeoutMS: num(advanced.timeouts.serverSelectionTimeoutMS),
      heartbeatFrequencyMS: num(advanced.timeouts.heartbeatFrequencyMS),
      localThresholdMS: num(advanced.timeouts.localThresholdMS),
      maxPoolSize: num(advanced.pooling.maxPoolSize),
      minPoolSize: num(advanced.pooling.minPoolSize),
      maxIdleTimeMS: num(advanced.pooling.maxIdleTimeMS),
      readPreference: advanced.readPreference,
      retryWrites: advanced.retryable.retryWrites,
      retryReads: advanced.retryable.retryReads,
      compressors: [...advanced.compression],
      w: writeConcernValue(advanced.writeConcern.w) ?? 1,
      wtimeoutMS: num(advanced.writeConcern.wtimeoutMS),
      journal: advanced.writeConcern.journal,
    },
  };
  if (auth.username) config.auth.username = auth.username;
  if (auth.password) config.auth.password = auth.password;
  const ca = certificate(ssl.caFile);
  const cert = certificate(ssl.certificateFile);
  const key = certificate(ssl.certificateKeyFile);
  if (ca) config.ssl.ca_file = ca;
  if (cert) config.ssl.client_certificate = cert;
  if (key) config.ssl.client_key = key;
  if (ssl.passphrase) config.ssl.certificate_passphrase = ssl.passphrase;
  return config;
}

type Loaded = Record<string, unknown>;

const objectOf = (value: unknown): Loaded => (value && typeof value === "object" && !Array.isArray(value) ? (value as Loaded) : {});
const textOf = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const boolOf = (value: unknown, fallback = false): boolean => (typeof value === "boolean" ? value : fallback);

function numberOf(...candidates: unknown[]): number | undefined {
  for (const value of candidates) if (typeof value === "number" && Number.isFinite(value)) return value;
  return undefined;
}

function certificateOf(value: unknown): CertificateField {
  if (typeof value === "string") return value;
  const record = objectOf(value);
  if (typeof record.filename === "string") return { filename: record.filename, content: textOf(record.content) };
  return "";
}

function hostsOf(server: Loaded, type: string): HostEntry[] {
  const host = server.host;
  if (type === "replica_set") {
    const list = Array.isArray(host) ? host.map(String) : textOf(host).split(",");
    return list
      .map((entry) => entry.trim())
      .filter(Boolean)
      .map((entry) => {
        const [hostname = "", port] = entry.split(":");
        const parsed = Number.parseInt(port ?? "", 10);
        return { hostname, port: Number.isNaN(parsed) ? DEFAULT_PORT : parsed };
      });
  }
  return [{ hostname: textOf(Array.isArray(host) ? host[0] : host), port: numberOf(server.port) ?? DEFAULT_PORT }];
}

const CONNECTION_TYPES: readonly string[] = ["standalone", "replica_set", "sharded_cluster", "dns_seedlist"];

/** The form for editing a saved record. */
export function configToForm(raw: unknown, connectionId: string): ConnectionForm {
  const config = objectOf(raw);
  const server = objectOf(config.server);
  const auth = objectOf(config.auth);
  const ssl = objectOf(config.ssl);
  const options = objectOf(config.options);
  const form = defaultConnectionForm(connectionId.startsWith("local_") ? "local" : "cloud");
  const type = textOf(server.type, "standalone");
  const connectionType = (CONNECTION_TYPES.includes(type) ? type : "standalone") as ConnectionType;
  const hosts = hostsOf(server, connectionType);
  form.general = {
    ...form.general,
    name: textOf(config.name),
    folder_id: textOf(config.folder_id),
    connectionType,
    database: textOf(config.database),
    hosts,
  };
  const replicaSetName = textOf(server.replica_set);
  if (replicaSetName) form.general.replicaSet = { name: replicaSetName, hosts: hosts.map((host) => ({ ...host })) };

  form.authentication = {
    ...form.authentication,
    mechanism: (textOf(auth.mechanism, "none") || "none") as AuthMechanism,
    username: textOf(auth.username),
    password: textOf(auth.password),
    authSource: textOf(auth.auth_source, "admin"),
  };

  const certificateFile = certificateOf(ssl.client_certificate);
  const keyFile = certificateOf(ssl.client_key);
  form.ssl = {
    ...form.ssl,
    enabled: boolOf(ssl.enabled),
    protocol: (textOf(ssl.tls_protocol, "TLS") || "TLS") as TlsProtocol,
    useSystemCA: !ssl.ca_file,
    useCertificates: certificateFile !== "" || keyFile !== "",
    caFile: certificateOf(ssl.ca_file),
    certificateFile,
    certificateKeyFile: keyFile,
    passphrase: textOf(ssl.certificate_passphrase),
    allowInvalidCertificates: boolOf(ssl.allow_invalid_certificates),
    allowInvalidHostnames: boolOf(ssl.allow_invalid_hostnames),
    validationMode: "required",
  };

  const w = options.w;
  const compressors = Array.isArray(options.compressors) ? options.compressors : Array.isArray(config.compressors) ? config.compressors : [];
  form.advanced = {
    readOnly: boolOf(config.read_only),
    readPreference: textOf(options.readPreference, textOf(config.read_preference, "primary")) as ReadPreference,
    writeConcern: {
      w: w === "majority" ? "majority" : (numberOf(w) ?? 1),
      wtimeoutMS: numberOf(options.wtimeoutMS, config.w_timeout) ?? 0,
      journal: boolOf(options.journal),
    },
    pooling: {
      maxPoolSize: numberOf(options.maxPoolSize, config.max_pool_size) ?? 100,
      minPoolSize: numberOf(options.minPoolSize, config.min_pool_size) ?? 0,
      maxIdleTimeMS: numberOf(options.maxIdleTimeMS, config.max_idle_time) ?? 0,
    },
    timeouts: {
      connectTimeoutMS: numberOf(options.connectTimeoutMS, config.connect_timeout) ?? 30000,
      socketTimeoutMS: numberOf(options.socketTimeoutMS, config.socket_timeout) ?? 0,
      serverSelectionTimeoutMS: numberOf(options.serverSelectionTimeoutMS, config.server_selection_timeout) ?? 30000,
      heartbeatFrequencyMS: numberOf(options.heartbeatFrequencyMS) ?? 10000,
      localThresholdMS: numberOf(options.localThresholdMS) ?? 15,
    },
    retryable: {
      retryWrites: boolOf(options.retryWrites, boolOf(config.retry_writes, true)),
      retryReads: boolOf(options.retryReads, boolOf(config.retry_reads, true)),
    },
    compression: compressors.filter((entry): entry is Compressor => (COMPRESSORS as readonly unknown[]).includes(entry)),
  };
  return form;
}
