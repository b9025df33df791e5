// The connection string a shell connects with. It carries the password, so it only ever goes to
// mongosh's standard input.
import { driverAddress, type ConnectionConfig } from "../connections/config.js";

export function shellAddress(config: ConnectionConfig): string {
  const url = new URL(driverAddress(config));
  const auth = config.auth ?? {};
  const mechanism = auth.mechanism && auth.mechanism !== "none" ? auth.mechanism : null;
  if (mechanism && auth.username) {
    url.username = encodeURIComponent(auth.username);
    if (mechanism !== "MONGODB-X509") url.password = encodeURIComponent(auth.password ?? "");
    url.searchParams.set("authMechanism", mechanism);
    if (auth.auth_source) url.searchParams.set("authSource", auth.auth_source);
  }
  const server = config.server ?? {};
  if (server.replica_set) url.searchParams.set("replicaSet", server.replica_set);
  else if (url.protocol === "mongodb:" && server.type === "standalone") url.searchParams.set("directConnection", "true");
  if (config.ssl?.enabled) url.searchParams.set("tls", "true");
  return url.toString();
}
