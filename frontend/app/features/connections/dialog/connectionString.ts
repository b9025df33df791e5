// Connection strings to form values and back. Parsing is by hand because the
// form's rules (fallbacks, which scheme implies what) are the dialog's own.
import {
  COMPRESSORS,
  DEFAULT_PORT,
  defaultConnectionForm,
  PREFERENCE_FIELDS,
  preferenceFieldValue,
  type AuthMechanism,
  type Compressor,
  type ConnectionForm,
  type HostEntry,
  type ParseFallbacks,
  type PreferenceField,
  type ReadPreference,
  type StorageType,
} from "../../../shared/connectionForm/connectionForm.ts";

export const INVALID_CONNECTION_STRING = "Invalid connection string format";

const MECHANISMS: readonly string[] = ["SCRAM-SHA-256", "SCRAM-SHA-1", "MONGODB-X509", "GSSAPI", "PLAIN"];
const READ_PREFERENCES: readonly string[] = ["primary", "primaryPreferred", "secondary", "secondaryPreferred", "nearest"];

function invalid(): never {
  throw new Error(INVALID_CONNECTION_STRING);
}

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return invalid();
  }
}

function intParam(params: URLSearchParams, name: string, fallback: number): number {
  const raw = params.get(name);
  if (raw === null) return fallback;
  const value = Number.parseInt(raw, 10);
  return Number.isNaN(value) ? fallback : value;
}

function hostEntry(text: string): HostEntry {
  const colon = text.lastIndexOf(":");
  if (colon < 0) return { hostname: text, port: DEFAULT_PORT };
  const port = Number.parseInt(text.slice(colon + 1), 10);
  return { hostname: text.slice(0, colon), port: Number.isNaN(port) ? DEFAULT_PORT : port };
}

/** The form a connection string describes; throws "Invalid connection string format". */
export function parseConnectionString(text: string, storageType: StorageType, fallbacks: ParseFallbacks): ConnectionForm {
  const trimmed = text.trim();
  const questionMark = trimmed.indexOf("?");
  const base = questionMark < 0 ? trimmed : trimmed.slice(0, questionMark);
  const optionText = questionMark < 0 ? "" : trimmed.slice(questionMark + 1);
  const schemeEnd = base.indexOf("://");
  if (schemeEnd < 0) invalid();
  const scheme = base.slice(0, schemeEnd);
  const remainder = base.slice(schemeEnd + 3);
  if ((scheme !== "mongodb" && scheme !== "mongodb+srv") || remainder === "") invalid();
  const srv = scheme === "mongodb+srv";

  const at = remainder.lastIndexOf("@");
  const userInfo = at < 0 ? "" : remainder.slice(0, at);
  const afterUser = at < 0 ? remainder : remainder.slice(at + 1);
  const colon = userInfo.indexOf(":");
  const username = decode(colon < 0 ? userInfo : userInfo.slice(0, colon));
  const password = colon < 0 ? "" : decode(userInfo.slice(colon + 1));

  const slash = afterUser.indexOf("/");
  const hostText = slash < 0 ? afterUser : afterUser.slice(0, slash);
  if (hostText === "") invalid();
  const path = slash < 0 ? "" : afterUser.slice(slash + 1);
  const database = path.split("/")[0] || "admin";

  const hosts: HostEntry[] = srv
    ? [{ hostname: hostText, port: DEFAULT_PORT }]
    : hostText.split(",").map((entry) => hostEntry(entry.trim()));
  if (hosts.some((host) => host.hostname === "")) invalid();

  const params = new URLSearchParams(optionText);
  const replicaSet = params.get("replicaSet");
  const form = defaultConnectionForm(storageType);
  form.general = {
    ...form.general,
    name: hosts[0]!.hostname,
    connectionType: srv ? "dns_seedlist" : replicaSet ? "replica_set" : hosts.length > 1 ? "sharded_cluster" : "standalone",
    hosts,
    database,
    directConnection: params.get("directConnection") === "true",
  };
  if (replicaSet) form.general.replicaSet = { name: replicaSet, hosts: [] };

  const mechanismParam = params.get("authMechanism");
  const mechanism: AuthMechanism =
    mechanismParam && MECHANISMS.includes(mechanismParam) ? (mechanismParam as AuthMechanism) : username ? "SCRAM-SHA-256" : "none";
  form.authentication = {
    ...form.authentication,
    mechanism,
    username,
    password,
    authSource: params.get("authSource") || "admin",
    rememberCredentials: true,
  };

  const ssl = params.get("ssl");
  const tls = params.get("tls");
  const x509 = mechanismParam === "MONGODB-X509";
  let enabled: boolean;
  if (ssl === "true" || tls === "true") enabled = true;
  else if (ssl === "false" || tls === "false") enabled = false;
  else enabled = srv || x509 || (ssl === null && tls === null && fallbacks.useTls);
  const caFile = params.get("tlsCAFile") ?? "";
  const certificateFile = params.get("tlsCertificateKeyFile") ?? "";
  form.ssl = {
    ...form.ssl,
    enabled,
    protocol: "TLS",
    useSystemCA: true,
    useCertificates: x509 || caFile !== "" || certificateFile !== "",
    allowInvalidCertificates: params.get("tlsAllowInvalidCertificates") === "true",
    allowInvalidHostnames: params.get("tlsAllowInvalidHostnames") === "true",
    validationMode: params.get("tlsInsecure") === "true" ? "none" : "required",
    caFile,
    certificateFile,
    passphrase: params.get("tlsCertificateKeyFilePassword") ?? "",
  };

  const w = params.get("w");
  const readPreference = params.get("readPreference");
  const connectTimeoutMS = intParam(params, "connectTimeoutMS", fallbacks.connectTimeoutMS);
  form.advanced = {
    readOnly: false,
    readPreference: readPreference && READ_PREFERENCES.includes(readPreference) ? (readPreference as ReadPreference) : "primary",
    writeConcern: {
      w: w === "majority" ? "majority" : intParam(params, "w", 1),
      wtimeoutMS: intParam(params, "wtimeoutMS", 0),
      journal: params.get("journal") === "true",
    },
    pooling: {
      maxPoolSize: intParam(params, "maxPoolSize", fallbacks.maxPoolSize),
      minPoolSize: intParam(params, "minPoolSize", 0),
      maxIdleTimeMS: intParam(params, "maxIdleTimeMS", 0),
    },
    timeouts: {
      connectTimeoutMS,
      socketTimeoutMS: intParam(params, "socketTimeoutMS", 0),
      serverSelectionTimeoutMS: intParam(params, "serverSelectionTimeoutMS", fallbacks.connectTimeoutMS),
      heartbeatFrequencyMS: intParam(params, "heartbeatFrequencyMS", 10000),
      localThresholdMS: intParam(params, "localThresholdMS", 15),
    },
    retryable: { retryWrites: params.get("retryWrites") === "true", retryReads: params.get("retryReads") === "true" },
    compression: (params.get("compressors") ?? "")
      .split(",")
      .map((entry) => entry.trim())
      .filter((entry): entry is Compressor => (COMPRESSORS as readonly string[]).includes(entry)),
  };
  return form;
}

/**
 * The preference-driven fields that a connection-string text fixes itself: the
 * text is parsed with two different sets of fallbacks, and a field that comes
 * out the same both times was given by the text.
 */
export function fieldsFixedByText(text: string, storageType: StorageType): Set<PreferenceField> {
  const low = parseConnectionString(text, storageType, { useTls: false, connectTimeoutMS: 1000, maxPoolSize: 1 });
  const high = parseConnectionString(text, storageType, { useTls: true, connectTimeoutMS: 2000, maxPoolSize: 2 });
  return new Set(PREFERENCE_FIELDS.filter((field) => preferenceFieldValue(low, field) === preferenceFieldValue(high, field)));
}

export const MASKED_PASSWORD = "****";

/** The connection string the form describes; with `maskPassword` the password shows as "****". */
export function buildConnectionString(form: ConnectionForm, { maskPassword = false } = {}): string {
  const { general, authentication: auth, ssl, advanced } = form;
  const srv = general.connectionType === "dns_seedlist";
  let text = srv ? "mongodb+srv://" : "mongodb://";
  const withAuth = auth.mechanism !== "none";
  if (withAuth && auth.username) {
    text += encodeURIComponent(auth.username);
    if (auth.password) text += ":" + (maskPassword ? MASKED_PASSWORD : encodeURIComponent(auth.password));
    text += "@";
  }
  const portText = (port: HostEntry["port"]) => (typeof port === "number" && Number.isFinite(port) ? String(port) : "<port>");
  text += srv ? (general.hosts[0]?.hostname ?? "") : general.hosts.map((host) => `${host.hostname}:${portText(host.port)}`).join(",");
  if (general.database) text += `/${general.database}`;
  else if (withAuth) text += `/${auth.authSource}`;

  const options: string[] = [];
  if (withAuth) options.push(`authMechanism=${auth.mechanism}`, `authSource=${auth.authSource}`);
  if (ssl.enabled) {
    options.push("tls=true");
    if (ssl.allowInvalidCertificates) options.push("tlsAllowInvalidCertificates=true");
    if (ssl.allowInvalidHostnames) options.push("tlsAllowInvalidHostnames=true");
  }
  if (advanced.readPreference !== "primary") options.push(`readPreference=${advanced.readPreference}`);
  if (advanced.writeConcern.w !== 1 && advanced.writeConcern.w !== "1") options.push(`w=${advanced.writeConcern.w}`);
  if (advanced.writeConcern.journal) options.push("journal=true");
  if (advanced.retryable.retryWrites) options.push("retryWrites=true");
  if (advanced.retryable.retryReads) options.push("retryReads=true");
  if (advanced.compression.length > 0) options.push(`compressors=${advanced.compression.join(",")}`);
  if (srv) options.push("retryWrites=true", "loadBalanced=false");
  if (general.connectionType === "replica_set") options.push(`replicaSet=${general.replicaSet?.name || "rs0"}`);
  return options.length > 0 ? `${text}?${options.join("&")}` : text;
}
