// The local backend's team-connection details in one shape, whatever it left out.
export interface UserRole {
  value: string;
  label: string;
  description: string;
}

export interface ConnectionDetails {
  connection_id: string;
  name: string;
  roles: Record<string, unknown>;
  databases: { name: string; user_role: UserRole }[];
  collections: { name: string }[] | null;
}

export const DEFAULT_USER_ROLE: UserRole = { value: "read", label: "Read-Only", description: "Can only view data" };
export const WRITE_CAPABLE_ROLES = ["readWrite", "dbAdmin", "dbOwner"];

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);
const text = (value: unknown, fallback: string) => (typeof value === "string" && value !== "" ? value : fallback);

export function normaliseConnectionDetails(raw: unknown, tabConnectionId: string): ConnectionDetails {
  const input = isObject(raw) ? raw : {};
  const databases = Array.isArray(input.databases) ? input.databases : [];
  return {
    connection_id: text(input.connection_id, tabConnectionId),
    name: text(input.name, "Connection"),
    roles: isObject(input.roles) ? input.roles : {},
    databases: databases
      .map((entry) => (typeof entry === "string" ? { name: entry } : isObject(entry) ? entry : {}))
      .filter((entry): entry is Record<string, unknown> & { name: string } => typeof entry.name === "string")
      .map((entry) => {
        const role = isObject(entry.user_role) ? entry.user_role : null;
        return {
          name: entry.name,
          user_role: role && typeof role.value === "string"
            ? { value: role.value, label: text(role.label, role.value), description: text(role.description, "") }
            : DEFAULT_USER_ROLE,
        };
      }),
    collections: Array.isArray(input.collections)
      ? input.collections.map((entry) => (typeof entry === "string" ? { name: entry } : isObject(entry) && typeof entry.name === "string" ? { name: entry.name } : null)).filter((entry): entry is { name: string } => entry !== null)
      : null,
  };
}

export const offersWrite = (details: ConnectionDetails, selected: string[]) =>
  details.databases.some((database) => selected.includes(database.name) && WRITE_CAPABLE_ROLES.includes(database.user_role.value));
