// The connection dialog's form: its values, their defaults, the preference-
// driven defaults of a new connection, and the checks run before a test or save.

export type ConnectionType = "standalone" | "replica_set" | "sharded_cluster" | "dns_seedlist";
export type AuthMechanism = "none" | "SCRAM-SHA-256" | "SCRAM-SHA-1" | "MONGODB-X509" | "GSSAPI" | "PLAIN";
export type TlsProtocol = "TLS" | "TLSv1.0" | "TLSv1.1" | "TLSv1.2" | "TLSv1.3";
export type ValidationMode = "required" | "optional" | "none";
export type ReadPreference = "primary" | "primaryPreferred" | "secondary" | "secondaryPreferred" | "nearest";
export type Compressor = "snappy" | "zlib" | "zstd";
export type StorageType = "local" | "cloud";

export const COMPRESSORS: readonly Compressor[] = ["snappy", "zlib", "zstd"];

/** A certificate picked in the dialog: its name and its text in Base64. */
export interface CertificateFile {
  filename: string;
  content: string;
}
/** Empty, a path (from an import or a load) or a picked file. */
export type CertificateField = "" | string | CertificateFile;

/** A number field: null while blank, NaN when what was typed is not a number. */
export type NumberValue = number | null;

export interface HostEntry {
  hostname: string;
  port: NumberValue;
}

export interface ConnectionForm {
  general: {
    name: string;
    folder_id: string;
    storageType: StorageType;
    connectionType: ConnectionType;
    hosts: HostEntry[];
    replicaSet?: { name: string; hosts: HostEntry[] };
    database: string;
    directConnection: boolean;
  };
  authentication: {
    mechanism: AuthMechanism;
    username: string;
    password: string;
    authSource: string;
    gssapi: { serviceName: string; serviceRealm: string; canonicalizeHostname: boolean };
    rememberCredentials: boolean;
    mechanismProperties: Record<string, string>;
    roles: { role: string; db: string }[];
  };
  ssl: {
    enabled: boolean;
    protocol: TlsProtocol;
    useSystemCA: boolean;
    useCertificates: boolean;
    caFile: CertificateField;
    certificateFile: CertificateField;
    certificateKeyFile: CertificateField;
    passphrase: string;
    allowInvalidHostnames: boolean;
    allowInvalidCertificates: boolean;
    validationMode: ValidationMode;
  };
  advanced: {
    readOnly: boolean;
    readPreference: ReadPreference;
    writeConcern: { w: number | string; wtimeoutMS: NumberValue; journal: boolean };
    pooling: { maxPoolSize: NumberValue; minPoolSize: NumberValue; maxIdleTimeMS: NumberValue };
    timeouts: {
      connectTimeoutMS: NumberValue;
      socketTimeoutMS: NumberValue;
      serverSelectionTimeoutMS: NumberValue;
      heartbeatFrequencyMS: NumberValue;
      localThresholdMS: NumberValue;
    };
    retryable: { retryWrites: boolean; retryReads: boolean };
    compression: Compressor[];
  };
}

/** The three synced preferences that pre-fill a new connection. */
export interface ConnectionPreferences {
  useTls: boolean;
  connectTimeoutSeconds: number;
  maxPoolSize: number;
}

/** The fallbacks a connection-string parse takes for what the text leaves out. */
export interface ParseFallbacks {
  useTls: boolean;
  connectTimeoutMS: number;
  maxPoolSize: number;
}

export const DEFAULT_PORT = 27017;

export function defaultConnectionForm(storageType: StorageType = "local", folderId = ""): ConnectionForm {
  return {
    general: {
      name: "",
      folder_id: folderId,
      storageType,
      connectionType: "standalone",
      hosts: [{ hostname: "localhost", port: DEFAULT_PORT }],
      database: "",
      directConnection: false,
    },
    authentication: {
      mechanism: "none",
      username: "",
      password: "",
      authSource: "admin",
      gssapi: { serviceName: "mongodb", serviceRealm: "", canonicalizeHostname: false },
      rememberCredentials: false,
      mechanismProperties: {},
      roles: [],
    },
    ssl: {
      enabled: false,
      protocol: "TLS",
      useSystemCA: true,
      useCertificates: false,
      caFile: "",
      certificateFile: "",
      certificateKeyFile: "",
      passphrase: "",
      allowInvalidHostnames: false,
      allowInvalidCertificates: false,
      validationMode: "required",
    },
    advanced: {
      readOnly: false,
      readPreference: "primary",
      writeConcern: { w: 1, wtimeoutMS: 0, journal: false },
      pooling: { maxPoolSize: 100, minPoolSize: 0, maxIdleTimeMS: 0 },
      timeouts: {
        connectTimeoutMS: 30000,
        socketTimeoutMS: 0,
        serverSelectionTimeoutMS: 30000,
        heartbeatFrequencyMS: 10000,
        localThresholdMS: 15,
      },
      retryable: { retryWrites: true, retryReads: true },
      compression: [],
    },
  };
}

// --- the preference-driven fields of a new connection

export type PreferenceField = "useTls" | "maxPoolSize" | "connectTimeoutMS" | "serverSelectionTimeoutMS";
export const PREFERENCE_FIELDS: readonly PreferenceField[] = ["useTls", "maxPoolSize", "connectTimeoutMS", "serverSelectionTimeoutMS"];

export function preferenceValues(preferences: ConnectionPreferences): Record<PreferenceField, boolean | number> {
  return {
    useTls: preferences.useTls,
    maxPoolSize: preferences.maxPoolSize,
    connectTimeoutMS: preferences.connectTimeoutSeconds * 1000,
    serverSelectionTimeoutMS: preferences.connectTimeoutSeconds * 1000,
  };
}

export function preferenceFieldValue(form: ConnectionForm, field: PreferenceField): boolean | NumberValue {
  switch (field) {
    case "useTls":
      return form.ssl.enabled;
    case "maxPoolSize":
      return form.advanced.pooling.maxPoolSize;
    case "connectTimeoutMS":
      return form.advanced.timeouts.connectTimeoutMS;
    case "serverSelectionTimeoutMS":
      return form.advanced.timeouts.serverSelectionTimeoutMS;
  }
}

/** The form with the preference-driven fields set from the preferences, except those held by the user or an import. */
export function applyPreferences(
  form: ConnectionForm,
  preferences: ConnectionPreferences,
  held: ReadonlySet<PreferenceField> = new Set(),
): ConnectionForm {
  const values = preferenceValues(preferences);
  const next = structuredClone(form);
  if (!held.has("useTls")) next.ssl.enabled = values.useTls as boolean;
  if (!held.has("maxPoolSize")) next.advanced.pooling.maxPoolSize = values.maxPoolSize as number;
  if (!held.has("connectTimeoutMS")) next.advanced.timeouts.connectTimeoutMS = values.connectTimeoutMS as number;
  if (!held.has("serverSelectionTimeoutMS")) {
    next.advanced.timeouts.serverSelectionTimeoutMS = values.serverSelectionTimeoutMS as number;
  }
  return next;
}

export function newConnectionForm(storageType: StorageType, folderId: string, preferences: ConnectionPreferences): ConnectionForm {
  return applyPreferences(defaultConnectionForm(storageType, folderId), preferences);
}

// --- number fields

/** What a number field keeps of typed text: its integer part; blank is null, anything else NaN. */
export function integerFromText(text: string): NumberValue {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  if (!/^[+-]?\d+(\.\d*)?$/.test(trimmed)) return Number.NaN;
  return Math.trunc(Number(trimmed));
}

export const numberText = (value: NumberValue): string => (value === null || Number.isNaN(value) ? "" : String(value));

// --- validation

export const NAME_REQUIRED = "Connection name is required";
export const HOST_REQUIRED = "At least one host is required";
export const HOSTNAME_REQUIRED = "Hostname is required";
export const PORT_REQUIRED = "Port is required.";
export const PORT_RANGE = "Port is required. Enter a number between 1 and 65535.";
export const NON_NEGATIVE_WHOLE_NUMBER = "Enter a whole number of 0 or more.";
export const HEARTBEAT_MINIMUM = "Heartbeat frequency must be at least 500 ms.";
export const WRITE_CONCERN_INVALID = "Write concern must be \"majority\" or a whole number of 0 or more.";
export const USERNAME_REQUIRED = "Username is required";

export type FormErrors = Record<string, string>;

export function portError(port: NumberValue): string | undefined {
  if (port === null) return PORT_REQUIRED;
  if (Number.isNaN(port) || !Number.isInteger(port) || port < 1 || port > 65535) return PORT_RANGE;
  return undefined;
}

/** The w value the form sends: "majority" or a whole number; text other than "majority" is read as a number. */
export function writeConcernValue(w: number | string): number | "majority" | undefined {
  if (w === "majority") return "majority";
  const value = typeof w === "number" ? w : w.trim() === "" ? Number.NaN : Number(w.trim());
  return Number.isInteger(value) && value >= 0 ? value : undefined;
}

const NUMBER_FIELDS: readonly [string, (form: ConnectionForm) => NumberValue][] = [
  ["advanced.writeConcern.wtimeoutMS", (f) => f.advanced.writeConcern.wtimeoutMS],
  ["advanced.pooling.maxPoolSize", (f) => f.advanced.pooling.maxPoolSize],
  ["advanced.pooling.minPoolSize", (f) => f.advanced.pooling.minPoolSize],
  ["advanced.pooling.maxIdleTimeMS", (f) => f.advanced.pooling.maxIdleTimeMS],
  ["advanced.timeouts.connectTimeoutMS", (f) => f.advanced.timeouts.connectTimeoutMS],
  ["advanced.timeouts.socketTimeoutMS", (f) => f.advanced.timeouts.socketTimeoutMS],
  ["advanced.timeouts.serverSelectionTimeoutMS", (f) => f.advanced.timeouts.serverSelectionTimeoutMS],
  ["advanced.timeouts.heartbeatFrequencyMS", (f) => f.advanced.timeouts.heartbeatFrequencyMS],
  ["advanced.timeouts.localThresholdMS", (f) => f.advanced.timeouts.localThresholdMS],
];

/** The errors under their fields; the name only matters for a save. */
export function validateConnectionForm(form: ConnectionForm, { forSave }: { forSave: boolean }): FormErrors {
  const errors: FormErrors = {};
  if (forSave && form.general.name.trim() === "") errors["general.name"] = NAME_REQUIRED;
  if (form.general.hosts.length === 0) errors["general.hosts"] = HOST_REQUIRED;
  form.general.hosts.forEach((host, index) => {
    if (host.hostname.trim() === "") errors[`general.hosts.${index}.hostname`] = HOSTNAME_REQUIRED;
    const port = portError(host.port);
    if (port) errors[`general.hosts.${index}.port`] = port;
  });
  const { mechanism, username } = form.authentication;
  if ((mechanism.startsWith("SCRAM") || mechanism === "PLAIN") && username.trim() === "") {
    errors["authentication.username"] = USERNAME_REQUIRED;
  }
  for (const [path, read] of NUMBER_FIELDS) {
    const value = read(form);
    if (value === null || Number.isNaN(value) || !Number.isInteger(value) || value < 0) errors[path] = NON_NEGATIVE_WHOLE_NUMBER;
  }
  const heartbeat = form.advanced.timeouts.heartbeatFrequencyMS;
  if (!errors["advanced.timeouts.heartbeatFrequencyMS"] && heartbeat !== null && heartbeat < 500) {
    errors["advanced.timeouts.heartbeatFrequencyMS"] = HEARTBEAT_MINIMUM;
  }
  if (writeConcernValue(form.advanced.writeConcern.w) === undefined) errors["advanced.writeConcern.w"] = WRITE_CONCERN_INVALID;
  return errors;
}

// --- X.509

export const X509_NEEDS_TLS = "MongoDB X.509 requires SSL/TLS. Enable it in the SSL/TLS tab.";
export const X509_NEEDS_CERTIFICATE =
  "Select your client certificate and private key PEM in the SSL/TLS tab. For MongoDB Atlas, choose X509-cert.pem under Client certificate & private key.";

/** Why an X.509 login cannot be tried yet, or undefined. */
export function x509Problem(form: ConnectionForm): string | undefined {
  if (form.authentication.mechanism !== "MONGODB-X509") return undefined;
  if (!form.ssl.enabled) return X509_NEEDS_TLS;
  if (!form.ssl.certificateFile) return X509_NEEDS_CERTIFICATE;
  return undefined;
}

// --- the result banner

export const CONNECTION_SUCCESSFUL = "Connection successful!";
export const CONNECTION_FAILED = "Connection failed";
export const SSL_CONFIG_ATTRIBUTE_FAULT = "'SSLConfig' object has no attribute 'certificate_file'";
export const SELECT_CLIENT_CERTIFICATE =
  "Select your client certificate and private key PEM in the SSL/TLS tab. For Atlas X.509, choose X509-cert.pem.";
const SHOWN_AS_IS = ["Select your client certificate", "MongoDB X.509 requires", "Failed to connect:", "Invalid configuration:"];

/** The banner text for a failed test or save. */
export function failureBannerText(message: string): string {
  let text = message;
  const cut = text.indexOf(", full error:");
  if (cut >= 0) text = text.slice(0, cut);
  text = text.trim();
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === "object" && typeof (parsed as { errmsg?: unknown }).errmsg === "string") {
      text = (parsed as { errmsg: string }).errmsg;
    }
  } catch {
    // not JSON: the text itself
  }
  if (text.includes(SSL_CONFIG_ATTRIBUTE_FAULT)) return SELECT_CLIENT_CERTIFICATE;
  if (SHOWN_AS_IS.some((prefix) => text.startsWith(prefix))) return text;
  return `Failed to connect: ${text}`;
}
