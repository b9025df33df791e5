// ConnectionConfig to the official driver: the address carries hosts only; credentials, TLS
// material and options go in as driver options. Failure texts never carry the password.
import { promises as fs } from "node:fs";
import { MongoClient, type MongoClientOptions } from "mongodb";
import { badRequest, HttpError } from "../errors.js";
import { CERTIFICATE_FIELDS, driverAddress, type CertificateField, type ConnectionConfig } from "./config.js";

export const FAILED_TO_CONNECT = "Failed to connect: ";
const MASK = "****";

const NUMBER_OPTIONS = [
  "connectTimeoutMS",
  "socketTimeoutMS",
  "serverSelectionTimeoutMS",
  "heartbeatFrequencyMS",
  "localThresholdMS",
  "maxPoolSize",
  "minPoolSize",
  "maxIdleTimeMS",
  "wtimeoutMS",
] as const;
const READ_PREFERENCES = new Set(["primary", "primaryPreferred", "secondary", "secondaryPreferred", "nearest"]);
const COMPRESSORS = new Set(["snappy", "zlib", "zstd"]);

async function certificateBytes(field: CertificateField | undefined, name: string): Promise<Buffer | undefined> {
  if (field === undefined || field === "") return undefined;
  if (typeof field === "string") {
    try {
      return await fs.readFile(field);
    } catch {
      throw badRequest(`Invalid configuration: the ${name} file ${field} cannot be read`);
    }
  }
  if (typeof field.content !== "string" || field.content === "") {
    throw badRequest(`Invalid configuration: the ${name} ${field.filename} has no content`);
  }
  return Buffer.from(field.content, "base64");
}

export async function driverOptions(config: ConnectionConfig): Promise<MongoClientOptions> {
  const options: MongoClientOptions = { appName: "tarnwick-local-backend" };
  const server = config.server ?? {};
  if (server.replica_set) options.replicaSet = server.replica_set;
  else if (server.type === "standalone" && !server.srv_record) options.directConnection = true;

  const auth = config.auth ?? {};
  const mechanism = auth.mechanism && auth.mechanism !== "none" ? auth.mechanism : null;
  if (mechanism) {
    options.authMechanism = mechanism as MongoClientOptions["authMechanism"];
    if (auth.auth_source) options.authSource = auth.auth_source;
    if (mechanism === "MONGODB-X509") {
      if (auth.username) options.auth = { username: auth.username };
    } else if (auth.username) {
      options.auth = { username: auth.username, password: auth.password ?? "" };
    }
  }

  const ssl = config.ssl ?? {};
  if (ssl.enabled) {
    options.tls = true;
    if (ssl.allow_invalid_certificates) options.tlsAllowInvalidCertificates = true;
    if (ssl.allow_invalid_hostnames) options.tlsAllowInvalidHostnames = true;
    const [ca, cert, key] = await Promise.all(CERTIFICATE_FIELDS.map((field) => certificateBytes(ssl[field], field.replace("_", " "))));
    if (ca) options.ca = ca;
    if (cert) {
      options.cert = cert;
      // one PEM often holds the certificate and its key
      options.key = key ?? cert;
    } else if (key) options.key = key;
    if (ssl.certificate_passphrase) options.passphrase = ssl.certificate_passphrase;
  }

  const given = config.options ?? {};
  for (const name of NUMBER_OPTIONS) {
    const value = given[name];
    if (typeof value === "number" && Number.isFinite(value) && value >= 0) {
      // 0 means "no limit" for these two in the form; the driver wants them absent then
      if ((name === "socketTimeoutMS" || name === "maxIdleTimeMS" || name === "wtimeoutMS") && value === 0) continue;
      (options as Record<string, unknown>)[name] = value;
    }
  }
  if (typeof given.readPreference === "string" && READ_PREFERENCES.has(given.readPreference)) {
    options.readPreference = given.readPreference as MongoClientOptions["readPreference"];
  }
  if (typeof given.retryWrites === "boolean") options.retryWrites = given.retryWrites;
  if (typeof given.retryReads === "boolean") options.retryReads = given.retryReads;
  if (Array.isArray(given.compressors)) {
    const list = given.compressors.filter((entry): entry is "snappy" | "zlib" | "zstd" => COMPRESSORS.has(entry as string));
    if (list.length > 0) options.compressors = list;
  }
  const w = given.w;
  if (w === "majority" || (typeof w === "number" && Number.isInteger(w) && w >= 0)) {
    options.writeConcern = { w, ...(given.journal === true ? { journal: true } : {}) };
  } else if (given.journal === true) {
    options.writeConcern = { journal: true };
  }
  return options;
}

/** The text with every form of the password masked, so no failure shows it. */
export function withoutSecrets(text: string, config: ConnectionConfig): string {
  const secrets = [config.auth?.password, config.ssl?.certificate_passphrase].filter(
    (secret): secret is string => typeof secret === "string" && secret.length > 0,
  );
  let clean = text;
  for (const secret of secrets) {
    for (const form of new Set([secret, encodeURIComponent(secret)])) clean = clean.split(form).join(MASK);
  }
  return clean;
}

function reasonOf(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

// The driver checks each pool every 100 ms, for ever, to keep minPoolSize connections and to close
// ones idle past maxIdleTimeMS: ten wake-ups a second of an idle backend. With neither option set
// the check has nothing to do but drop connections of a cleared pool, which a checkout also does.
export const IDLE_POOL_CHECK_MS = 60_000;

function slowIdlePoolChecks(client: MongoClient): void {
  const options = client.options as MongoClient["options"] & { minPoolSizeCheckFrequencyMS?: number };
  if (options.minPoolSize > 0 || options.maxIdleTimeMS > 0) return;
  // read by each server's pool when connect() makes it
  options.minPoolSizeCheckFrequencyMS = IDLE_POOL_CHECK_MS;
}

/** A connected client that has answered a ping, or an HttpError that says why not. */
export async function connectClient(config: ConnectionConfig): Promise<MongoClient> {
  const address = driverAddress(config);
  const options = await driverOptions(config);
  let client: MongoClient;
  try {
    client = new MongoClient(address, options);
  } catch (error) {
    throw badRequest(`Invalid configuration: ${withoutSecrets(reasonOf(error), config)}`);
  }
  slowIdlePoolChecks(client);
  try {
    await client.connect();
    await client.db("admin").command({ ping: 1 });
    return client;
  } catch (error) {
    await client.close(true).catch(() => undefined);
    throw new HttpError(400, FAILED_TO_CONNECT + withoutSecrets(reasonOf(error), config));
  }
}
