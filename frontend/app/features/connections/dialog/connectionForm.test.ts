import { describe, expect, it } from "vitest";
import { configToForm, formToConfig } from "./connectionConfig.ts";
import {
  applyPreferences,
  defaultConnectionForm,
  failureBannerText,
  integerFromText,
  newConnectionForm,
  PORT_RANGE,
  PORT_REQUIRED,
  SELECT_CLIENT_CERTIFICATE,
  validateConnectionForm,
  WRITE_CONCERN_INVALID,
  X509_NEEDS_CERTIFICATE,
  X509_NEEDS_TLS,
  x509Problem,
  type ConnectionForm,
  type PreferenceField,
} from "../../../shared/connectionForm/connectionForm.ts";
import { fieldsFixedByText, parseConnectionString } from "./connectionString.ts";

function form(change: (form: ConnectionForm) => void = () => {}): ConnectionForm {
  const next = defaultConnectionForm();
  next.general.name = "n";
  change(next);
  return next;
}

describe("form to config", () => {
  it("saves a standalone host under the hosted-cluster domain as a DNS seedlist", () => {
    const config = formToConfig(form((f) => (f.general.hosts = [{ hostname: "cluster0.ab12.mongodb.net", port: 27017 }])));
    expect(config.server).toEqual({ type: "dns_seedlist", host: "cluster0.ab12.mongodb.net", port: 27017, srv_record: true });
  });

  it("keeps only the first host of a sharded cluster", () => {
    const config = formToConfig(
      form((f) => {
        f.general.connectionType = "sharded_cluster";
        f.general.hosts = [
          { hostname: "a", port: 1 },
          { hostname: "b", port: 2 },
          { hostname: "c", port: 3 },
        ];
      }),
    );
    expect(config.server).toEqual({ type: "sharded_cluster", host: "a", port: 1, srv_record: false });
  });

  it("sends every host of a replica set and its name, without a port", () => {
    const config = formToConfig(
      form((f) => {
        f.general.connectionType = "replica_set";
        f.general.hosts = [
          { hostname: "a", port: 1 },
          { hostname: "b", port: 2 },
        ];
        f.general.replicaSet = { name: "rs1", hosts: [] };
      }),
    );
    expect(config.server).toEqual({ type: "replica_set", host: ["a:1", "b:2"], replica_set: "rs1", srv_record: false });
  });

  it("leaves out empty credentials and certificates, and sends picked ones", () => {
    const empty = formToConfig(form());
    expect(empty.auth).toEqual({ mechanism: "none", auth_source: "admin", show_auth_db: true, show_role_databases: true });
    expect(Object.keys(empty.ssl).sort()).toEqual(["allow_invalid_certificates", "allow_invalid_hostnames", "enabled", "tls_protocol"]);
    const picked = formToConfig(
      form((f) => {
        f.authentication = { ...f.authentication, mechanism: "SCRAM-SHA-256", username: "ada", password: "pw" };
        f.ssl = { ...f.ssl, enabled: true, caFile: { filename: "ca.pem", content: "Q0E=" }, certificateFile: "/etc/client.pem", passphrase: "pp" };
      }),
    );
    expect(picked.auth).toMatchObject({ username: "ada", password: "pw" });
    expect(picked.ssl).toMatchObject({ ca_file: { filename: "ca.pem", content: "Q0E=" }, client_certificate: "/etc/client.pem", certificate_passphrase: "pp" });
  });

  it("comes back the same through a saved record", () => {
    const original = form((f) => {
      f.general.connectionType = "replica_set";
      f.general.hosts = [
        { hostname: "a", port: 1 },
        { hostname: "b", port: 2 },
      ];
      f.general.replicaSet = { name: "rs1", hosts: [] };
      f.authentication = { ...f.authentication, mechanism: "SCRAM-SHA-1", username: "u", password: "p", authSource: "db" };
      f.advanced.writeConcern.w = "majority";
      f.advanced.compression = ["zlib"];
    });
    const loaded = configToForm(formToConfig(original), "local_1");
    expect(formToConfig(loaded)).toEqual(formToConfig(original));
    expect(loaded.general.replicaSet).toEqual({ name: "rs1", hosts: original.general.hosts });
  });

  it("reads the older top-level options of a saved record", () => {
    const loaded = configToForm({ name: "old", server: { host: "h", port: 1 }, connect_timeout: 5000, max_pool_size: 7, retry_writes: false }, "cloud_1");
    expect(loaded.general.storageType).toBe("cloud");
    expect(loaded.advanced.timeouts.connectTimeoutMS).toBe(5000);
    expect(loaded.advanced.pooling.maxPoolSize).toBe(7);
    expect(loaded.advanced.retryable).toEqual({ retryWrites: false, retryReads: true });
  });
});

describe("validation", () => {
  it.each([
    ["a blank port", "", PORT_REQUIRED],
    ["text", "abc", PORT_RANGE],
    ["zero", "0", PORT_RANGE],
    ["too high", "65536", PORT_RANGE],
    ["a decimal, kept as its integer part", "27017.9", undefined],
  ])("port %s", (_name, typed, message) => {
    const errors = validateConnectionForm(form((f) => (f.general.hosts[0]!.port = integerFromText(typed))), { forSave: true });
    expect(errors["general.hosts.0.port"]).toBe(message);
  });

  it.each([
    ["majority", undefined],
    ["2", undefined],
    [0, undefined],
    ["most", WRITE_CONCERN_INVALID],
    ["-1", WRITE_CONCERN_INVALID],
    ["", WRITE_CONCERN_INVALID],
  ])("w %j", (w, message) => {
    const errors = validateConnectionForm(form((f) => (f.advanced.writeConcern.w = w)), { forSave: true });
    expect(errors["advanced.writeConcern.w"]).toBe(message);
  });

  it("needs a name to save but not to test, and a heartbeat of at least 500 ms", () => {
    const unnamed = form((f) => {
      f.general.name = " ";
      f.advanced.timeouts.heartbeatFrequencyMS = 499;
    });
    expect(Object.keys(validateConnectionForm(unnamed, { forSave: true })).sort()).toEqual(["advanced.timeouts.heartbeatFrequencyMS", "general.name"]);
    expect(Object.keys(validateConnectionForm(unnamed, { forSave: false }))).toEqual(["advanced.timeouts.heartbeatFrequencyMS"]);
  });
});

describe("X.509", () => {
  it.each([
    ["TLS off", false, "", X509_NEEDS_TLS],
    ["no client certificate", true, "", X509_NEEDS_CERTIFICATE],
    ["a client certificate", true, "/c.pem", undefined],
  ])("with %s", (_name, tls, certificate, problem) => {
    const x509 = form((f) => {
      f.authentication.mechanism = "MONGODB-X509";
      f.ssl.enabled = tls;
      f.ssl.certificateFile = certificate;
    });
    expect(x509Problem(x509)).toBe(problem);
  });
});

describe("failure banner", () => {
  it.each([
    ["timed out, full error: {...}", "Failed to connect: timed out"],
    ['{"errmsg": "Authentication failed.", "code": 18}', "Failed to connect: Authentication failed."],
    ["AttributeError: 'SSLConfig' object has no attribute 'certificate_file'", SELECT_CLIENT_CERTIFICATE],
    ["Failed to connect: connection refused", "Failed to connect: connection refused"],
    ["Invalid configuration: a host is required", "Invalid configuration: a host is required"],
    [X509_NEEDS_TLS, X509_NEEDS_TLS],
    ["  Load failed  ", "Failed to connect: Load failed"],
  ])("%j shows %j", (message, shown) => {
    expect(failureBannerText(message)).toBe(shown);
  });
});

describe("preferences of a new connection", () => {
  const thirty = { useTls: false, connectTimeoutSeconds: 30, maxPoolSize: 100 };
  const ten = { ...thirty, connectTimeoutSeconds: 10 };
  const timeouts = (f: ConnectionForm) => [f.advanced.timeouts.connectTimeoutMS, f.advanced.timeouts.serverSelectionTimeoutMS];

  it.each<[string, Set<PreferenceField>, number[]]>([
    ["untouched", new Set(), [10000, 10000]],
    ["with a typed connect timeout", new Set(["connectTimeoutMS"]), [30000, 10000]],
    ["after importing connectTimeoutMS", fieldsFixedByText("mongodb://h/?connectTimeoutMS=5000", "local"), [30000, 10000]],
  ])("follows 30 to 10 s %s", (_name, held, expected) => {
    expect(timeouts(applyPreferences(newConnectionForm("local", "", thirty), ten, held))).toEqual(expected);
  });

  it("learns from the text which fields it fixed", () => {
    expect([...fieldsFixedByText("mongodb+srv://h/?maxPoolSize=5", "local")].sort()).toEqual(["maxPoolSize", "useTls"]);
    expect([...fieldsFixedByText("mongodb://h/?serverSelectionTimeoutMS=1&tls=false", "local")].sort()).toEqual([
      "serverSelectionTimeoutMS",
      "useTls",
    ]);
    expect(parseConnectionString("mongodb://h", "local", { useTls: true, connectTimeoutMS: 7000, maxPoolSize: 9 }).ssl.enabled).toBe(true);
  });
});
