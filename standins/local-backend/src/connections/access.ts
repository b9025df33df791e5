// What a recipient of a shared connection may reach: the databases, collections and read/write
// access of their share. Every data call is held to it here, before its route runs, whatever
// the page offered.
import type { FastifyRequest } from "fastify";
import { HttpError } from "../errors.js";

export const WRITE_CAPABLE_ROLES = new Set(["readWrite", "dbAdmin", "dbOwner"]);
export const TEXTS = {
  readOnly: "Your team role allows reading only; this change was refused.",
  database: (name: string) => `Your team role does not include the database "${name}".`,
  collection: (name: string) => `Your team role does not include the collection "${name}".`,
};

export interface Access {
  databases: string[];
  /** Empty: every collection of the databases. */
  collections: string[];
  write: boolean;
}

interface ShareView {
  role_type: "custom" | "mongodb";
  role: Record<string, unknown> | null;
  db_name: string | null;
}

const names = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

/** A share's limit; an unknown role reaches nothing. */
export function accessOfShare(share: ShareView): Access {
  if (share.role_type === "mongodb") {
    const role = typeof share.role?.name === "string" ? share.role.name : "";
    return { databases: share.db_name ? [share.db_name] : [], collections: [], write: WRITE_CAPABLE_ROLES.has(role) };
  }
  return {
    databases: names(share.role?.database_names),
    collections: names(share.role?.collection_names),
    write: names(share.role?.read_write_access).includes("write"),
  };
}

export const allowsDatabase = (access: Access, database: string) => access.databases.includes(database);
export const allowsCollection = (access: Access, database: string, collection: string) =>
  allowsDatabase(access, database) && (access.collections.length === 0 || access.collections.includes(collection));

export interface Need {
  connectionId: string;
  database?: string;
  collections: string[];
  write: boolean;
}

const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

// Pipeline stages that name another collection to read or write.
const READ_FROM = ["$lookup", "$graphLookup"];
function pipelineTargets(pipeline: unknown): { reads: string[]; writes: string[] } {
  const reads: string[] = [];
  const writes: string[] = [];
  const visit = (stages: unknown) => {
    if (!Array.isArray(stages)) return;
    for (const stage of stages) {
      if (!stage || typeof stage !== "object") continue;
      const entry = stage as Record<string, any>;
      for (const key of READ_FROM) {
        const from = entry[key]?.from;
        if (typeof from === "string") reads.push(from);
        if (Array.isArray(entry[key]?.pipeline)) visit(entry[key].pipeline);
      }
      if ("$unionWith" in entry) {
        const union = entry.$unionWith;
        if (typeof union === "string") reads.push(union);
        else if (typeof union?.coll === "string") reads.push(union.coll);
        if (Array.isArray(union?.pipeline)) visit(union.pipeline);
      }
      if ("$facet" in entry && entry.$facet && typeof entry.$facet === "object") for (const sub of Object.values(entry.$facet)) visit(sub);
      for (const key of ["$out", "$merge"]) {
        if (!(key in entry)) continue;
        const target = entry[key];
        writes.push(typeof target === "string" ? target : typeof target?.into === "string" ? target.into : typeof target?.coll === "string" ? target.coll : "");
      }
    }
  };
  visit(pipeline);
  return { reads, writes };
}

/** The connections, databases and collections a request reaches, and whether it writes. */
export function needsOf(request: FastifyRequest): Need[] {
  const route = request.routeOptions.url ?? "";
  const params = (request.params ?? {}) as Record<string, string>;
  const body = (request.body && typeof request.body === "object" ? request.body : {}) as Record<string, unknown>;
  // Connection records are the owner's own; a schema sample reads the database like any other data call.
  if (route.includes("/connections") && !route.includes("/team-connections") && !route.includes("/schema_generator/")) return [];
  if (route.endsWith("/databases/copy") || route.includes("/collections/bulk-copy/")) {
    const collections = names(body.collections);
    const destinations = body.dest_collections === undefined ? collections : names(body.dest_collections);
    const needs: Need[] = [];
    const source = text(body.source_connection_id);
    const dest = text(body.dest_connection_id);
    if (source) needs.push({ connectionId: source, database: text(body.source_database), collections, write: false });
    if (dest) needs.push({ connectionId: dest, database: text(body.dest_database), collections: destinations, write: !route.endsWith("/validate") });
    return needs;
  }
  if (route.includes("/ai-context/")) return aiContextNeeds((request.query ?? {}) as Record<string, unknown>);
  const connectionId = params.c;
  if (!connectionId) return [];
  if (route.includes("/mongo/execute/") || route.includes("/mongo/count/")) {
    const { reads, writes } = pipelineTargets(body.pipeline);
    const collection = text(body.collection);
    return [{ connectionId, database: text(body.database), collections: [...(collection ? [collection] : []), ...reads, ...writes], write: writes.length > 0 }];
  }
  if (route.startsWith("/team-connections")) {
    const query = (request.query ?? {}) as Record<string, string>;
    return [{ connectionId, database: text(query.dbname), collections: [], write: false }];
  }
  const readOnlyPost = route.endsWith("/list");
  return [
    {
      connectionId,
      database: params.db,
      collections: params.coll ? [params.coll] : [],
      write: request.method !== "GET" && !readOnlyPost,
    },
  ];
}

// The AI context names its connection, database and collections in the query.
function aiContextNeeds(query: Record<string, unknown>): Need[] {
  const connectionId = text(query.connection_id);
  if (!connectionId) return [];
  const listed = ([] as unknown[]).concat(query.collection_name ?? [], query.selected_collections ?? []);
  return [{ connectionId, database: text(query.db_name), collections: names(listed), write: false }];
}

/** Refuses (403 FORBIDDEN) what the limit does not allow. */
export function check(access: Access, need: Need): void {
  if (need.write && !access.write) throw new HttpError(403, TEXTS.readOnly, "FORBIDDEN");
  if (need.database !== undefined && !allowsDatabase(access, need.database)) throw new HttpError(403, TEXTS.database(need.database), "FORBIDDEN");
  if (need.database === undefined && need.write) throw new HttpError(403, TEXTS.readOnly, "FORBIDDEN");
  for (const collection of need.collections) {
    if (need.database !== undefined && !allowsCollection(access, need.database, collection)) throw new HttpError(403, TEXTS.collection(collection), "FORBIDDEN");
  }
}
