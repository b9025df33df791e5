// The texts of the MongoDB users-and-roles tab.
export const RBAC_TEXTS = {
  heading: "MongoDB RBAC Management",
  databaseContext: "Database Context:",
  adminContext: "admin (global roles)",
  noConnections: "No connections available. Please connect to a MongoDB instance.",
  connectionNotFound: "Connection not found. The connection may have been disconnected.",
  rolesTab: "Roles",
  usersTab: "Users",
  filterRoles: "Filter roles",
  createRole: "Create Role",
  createUser: "Create User",
  loadingRoles: "Loading roles...",
  refreshingRoles: "Refreshing roles...",
  loadingUsers: "Loading users...",
  refreshingUsers: "Refreshing users...",
  permissionTitle: "Additional MongoDB permissions required",
  permissionLine: "Update the database user permissions or reconnect with an account that can manage users and roles.",
  failureTitle: "Unable to load RBAC data",
  tryAgain: "Try again",
  roleColumns: ["Role Name", "Privileges", "Inherited Roles", "Actions"],
  userColumns: ["Username", "Roles", "Actions"],
  builtin: "Built-in",
  editRole: "Edit role",
  deleteRole: "Delete role",
  builtinNoEdit: "Built-in roles cannot be edited",
  builtinNoDelete: "Built-in roles cannot be deleted",
  noRoles: "No roles found",
  editUserRoles: "Edit user roles",
  deleteUser: "Delete user",
  noUsers: "No users found",
  previousPage: "Previous page",
  nextPage: "Next page",
  gap: "…",
  deleteRoleQuestion: "Are you sure you want to delete this role? This action cannot be undone.",
  deleteUserQuestion: "Are you sure you want to delete this user? This action cannot be undone.",
  delete: "Delete",
} as const;

export const ROLE_FILTERS = [
  { value: "all", label: "All roles" },
  { value: "builtin", label: "Built-in roles only" },
  { value: "custom", label: "Custom roles only" },
] as const;

export const connectionLine = (name: string) => `Connection: ${name}`;
export const privilegeCount = (n: number) => `${n} privilege(s)`;
export const inheritedCount = (n: number) => `${n} inherited role(s)`;
export const editRoleLabel = (name: string) => `Edit role ${name}`;
export const deleteRoleLabel = (name: string) => `Delete role ${name}`;
export const editUserLabel = (user: string) => `Edit roles for ${user}`;
export const deleteUserLabel = (user: string) => `Delete user ${user}`;
export const pageLabel = (n: number) => `Page ${n}`;
export const showing = (first: number, last: number, total: number, kind: "roles" | "users") =>
  `Showing ${first}–${last} of ${total} ${kind}`;
export const deleteRoleTitle = (name: string) => `Delete Role: ${name}`;
export const deleteUserTitle = (user: string) => `Delete User: ${user}`;

export const ROLE_DIALOG_TEXTS = {
  createTitle: "Create New Role",
  roleName: "Role Name",
  roleNamePlaceholder: "Enter role name",
  privileges: "Privileges",
  addPrivilege: " Add Privilege",
  noPrivileges: "No privileges defined",
  inheritedRoles: "Inherited Roles",
  addInherited: " Add Inherited Role",
  noInherited: "No inherited roles",
  resourceType: "Resource Type",
  resourcePlaceholder: "Select resource type",
  databaseName: "Database Name",
  selectDatabase: "Select database",
  databaseOrAll: "Database name or empty for all",
  databasePlaceholder: "Database name",
  collectionName: "Collection Name",
  loadingCollections: "Loading collections...",
  selectCollection: "Select collection",
  actions: "Actions",
  showAll: "Show All Actions",
  showCommon: "Show Common Actions",
  selectedActions: "Selected Actions:",
  database: "Database",
  role: "Role",
  loadingRoles: "Loading roles...",
  selectRole: "Select role",
  nameRequired: "Role name is required",
  dismissError: "Dismiss error",
  cancel: "Cancel",
  create: "Create",
  update: "Update",
  updatedTitle: "Role Updated",
  createdTitle: "Role Created",
  creationFailedTitle: "Role Creation Failed",
  saveFailed: "Failed to save role",
} as const;

export const editRoleTitle = (name: string) => `Edit Role: ${name}`;
export const privilegeTitle = (n: number) => `Privilege #${n}`;
export const removePrivilegeLabel = (n: number) => `Remove privilege ${n}`;
export const removeActionLabel = (action: string) => `Remove ${action} action`;
export const removeInheritedLabel = (n: number) => `Remove inherited role ${n}`;
export const privilegeNeedsAction = (n: number) => `Privilege #${n} must have at least one action`;
export const inheritedIncomplete = (n: number) => `Inherited role #${n} must specify both role name and database`;
export const roleUpdated = (name: string) => `Role "${name}" has been updated successfully.`;
export const roleCreated = (name: string) => `Role "${name}" has been created successfully.`;
export const roleCreateFailed = (name: string) => `Failed to create role "${name}".`;

export const USER_DIALOG_TEXTS = {
  createTitle: "Create New User",
  username: "Username",
  usernamePlaceholder: "Enter username",
  password: "Password",
  passwordPlaceholder: "Enter password",
  roles: "Roles",
  addRole: " Add Role",
  noRoles: "No roles assigned",
  database: "Database",
  role: "Role",
  selectDatabaseFirst: "Select database first",
  selectRole: "Select role",
  usernameRequired: "Username is required",
  passwordRequired: "Password is required",
  rolesUpdatedTitle: "User Roles Updated",
  rolesUpdated: "Roles for user have been updated successfully.",
  rolesUpdateFailed: "Failed to update user roles",
  createdTitle: "User Created",
  created: "User created successfully",
  createFailed: "Failed to create user",
  errorTitle: "Error",
  saveFailed: "Failed to save user",
  cancel: "Cancel",
  create: "Create",
  update: "Update",
  dismissError: "Dismiss error",
} as const;

export const editUserTitle = (user: string) => `Edit Roles for User: ${user}`;
export const removeAssignedLabel = (n: number) => `Remove assigned role ${n}`;
export const assignedIncomplete = (n: number) => `Role #${n} must specify both role name and database`;
