import { describe, expect, it } from "vitest";
import { defaultConnectionForm, type ConnectionForm } from "../../../shared/connectionForm/connectionForm.ts";
import { buildConnectionString, INVALID_CONNECTION_STRING, parseConnectionString } from "./connectionString.ts";

const FALLBACKS = { useTls: false, connectTimeoutMS: 30000, maxPoolSize: 100 };
const parse = (text: string) => parseConnectionString(text, "local", FALLBACKS);

describe("parseConnectionString", () => {
  it("reads a seedlist string with credentials and a database", () => {
    const form = parse("mongodb+srv://ada:p%40ss%3Aw0rd@cluster0.ab12.mongodb.net/app?retryWrites=true&w=majority");
    expect(form.general).toMatchObject({
      name: "cluster0.ab12.mongodb.net",
      connectionType: "dns_seedlist",
      hosts: [{ hostname: "cluster0.ab12.mongodb.net", port: 27017 }],
      database: "app",
    });
    expect(form.authentication).toMatchObject({ mechanism: "SCRAM-SHA-256", username: "ada", password: "p@ss:w0rd", authSource: "admin" });
    expect(form.ssl.enabled).toBe(true);
    expect(form.advanced.retryable).toEqual({ retryWrites: true, retryReads: false });
    expect(form.advanced.writeConcern.w).toBe("majority");
  });

  it.each([
    ["with replicaSet", "mongodb://a:1,b/?replicaSet=rs1", "replica_set", { name: "rs1", hosts: [] }],
    ["without replicaSet", "mongodb://a:1,b", "sharded_cluster", undefined],
  ])("reads two hosts %s", (_name, text, type, replicaSet) => {
    const form = parse(text);
    expect(form.general.connectionType).toBe(type);
    expect(form.general.hosts).toEqual([
      { hostname: "a", port: 1 },
      { hostname: "b", port: 27017 },
    ]);
    expect(form.general.replicaSet).toEqual(replicaSet);
    expect(form.general.database).toBe("admin");
  });

  it.each(["postgres://h:5432/db", "mongodb://", "mongodb://user@/db", "localhost:27017", "mongodb://%E0%A4%A@h"])(
    "refuses %j",
    (text) => {
      expect(() => parse(text)).toThrow(INVALID_CONNECTION_STRING);
    },
  );

  it.each([
    ["tls=false on a seedlist", "mongodb+srv://h/?tls=false", false],
    ["ssl=true", "mongodb://h/?ssl=true", true],
    ["X.509", "mongodb://h/?authMechanism=MONGODB-X509", true],
    ["nothing, with the preference off", "mongodb://h", false],
  ])("turns TLS on or off for %s", (_name, text, enabled) => {
    expect(parse(text).ssl.enabled).toBe(enabled);
  });
});

function form(change: (form: ConnectionForm) => void): ConnectionForm {
  const next = defaultConnectionForm();
  change(next);
  return next;
}

describe("buildConnectionString", () => {
  it.each<[string, (f: ConnectionForm) => void, string]>([
    ["a default standalone", () => {}, "mongodb://localhost:27017?retryWrites=true&retryReads=true"],
    [
      "an unnamed replica set",
      (f) => {
        f.general.connectionType = "replica_set";
        f.advanced.retryable = { retryWrites: false, retryReads: false };
      },
      "mongodb://localhost:27017?replicaSet=rs0",
    ],
    [
      "a seedlist with Retry Writes on",
      (f) => {
        f.general.connectionType = "dns_seedlist";
        f.general.hosts = [{ hostname: "c.example.net", port: 27017 }];
        f.advanced.retryable.retryReads = false;
      },
      "mongodb+srv://c.example.net?retryWrites=true&retryWrites=true&loadBalanced=false",
    ],
    [
      "a blank port and a login",
      (f) => {
        f.general.hosts = [{ hostname: "h", port: null }];
        f.authentication = { ...f.authentication, mechanism: "SCRAM-SHA-256", username: "a b", password: "p@ss" };
        f.advanced.retryable = { retryWrites: false, retryReads: false };
        f.ssl.enabled = true;
        f.advanced.writeConcern.w = "majority";
      },
      "mongodb://a%20b:p%40ss@h:<port>/admin?authMechanism=SCRAM-SHA-256&authSource=admin&tls=true&w=majority",
    ],
  ])("writes %s", (_name, change, expected) => {
    expect(buildConnectionString(form(change))).toBe(expected);
  });

  it("masks the password for the card", () => {
    const login = form((f) => (f.authentication = { ...f.authentication, mechanism: "PLAIN", username: "u", password: "secret" }));
    expect(buildConnectionString(login, { maskPassword: true })).toContain("u:****@");
    expect(buildConnectionString(login, { maskPassword: true })).not.toContain("secret");
  });
});
