// The users-and-roles records as the local backend lists them, and the choices the editors offer.

export interface RoleRef {
  role: string;
  db: string;
}

export interface PrivilegeResource {
  db?: string;
  /** true until a collection is chosen */
  collection?: string | boolean;
  cluster?: boolean;
  anyResource?: boolean;
}

export interface RolePrivilege {
  resource: PrivilegeResource;
  actions: string[];
}

export interface MongoRole {
  _id?: string;
  role: string;
  db: string;
  isBuiltin: boolean;
  privileges: RolePrivilege[];
  roles: RoleRef[];
}

export interface MongoUser {
  _id?: string;
  user: string;
  db: string;
  roles: RoleRef[];
}

export interface RoleDefinition {
  role: string;
  privileges: RolePrivilege[];
  roles: RoleRef[];
}

export interface UserDefinition {
  user: string;
  password: string;
  roles: RoleRef[];
}

export interface ListMetadata {
  totalCount: number;
  hasNext: boolean;
  nextSkip: number | null;
}

export type RoleFilter = "all" | "builtin" | "custom";

export const PRIVILEGE_ACTIONS = [
  "find",
  "insert",
  "update",
  "remove",
  "createIndex",
  "listIndexes",
  "dropIndex",
  "createCollection",
  "dropCollection",
  "createDatabase",
  "dropDatabase",
  "collMod",
  "collStats",
  "dbStats",
  "enableSharding",
  "shardCollection",
  "killCursors",
  "killAnyCursor",
  "listCollections",
  "listDatabases",
  "validate",
  "viewRole",
  "viewUser",
  "serverStatus",
  "anyAction",
] as const;

export const COMMON_ACTION_COUNT = 8;
export const COMMON_ACTIONS = PRIVILEGE_ACTIONS.slice(0, COMMON_ACTION_COUNT);

export type ResourceType = "database" | "collection" | "cluster" | "anyResource";

export const RESOURCE_TYPES: readonly { value: ResourceType; label: string }[] = [
  { value: "database", label: "Database" },
  { value: "collection", label: "Collection" },
  { value: "cluster", label: "Cluster" },
  { value: "anyResource", label: "Any Resource" },
];

export function resourceTypeOf(resource: PrivilegeResource): ResourceType {
  if (resource.anyResource) return "anyResource";
  if (resource.cluster) return "cluster";
  if (resource.db !== undefined && resource.collection !== undefined) return "collection";
  return "database";
}

/** The resource of another type; the database stays. */
export function resourceOfType(type: ResourceType, db: string): PrivilegeResource {
  switch (type) {
    case "collection":
      return { db, collection: true };
    case "cluster":
      return { cluster: true, db };
    case "anyResource":
      return { anyResource: true, db };
    case "database":
      return { db };
  }
}
