// Typed calls of the program's own commands and of the facility commands the
// front-end uses. Texts the screens match by their wording are exported.
import { invoke } from "./bridge.ts";

export interface BinaryStatus {
  installed: boolean;
  path: string | null;
}

export interface AppLockStatus {
  enabled: boolean;
  unlocked: boolean;
}

export interface UpdateInfo {
  currentVersion: string;
  version: string;
  notes: string | null;
  pubDate: string | null;
  mandatory: boolean;
  canSelfInstall: boolean;
}

export interface UpdateCheckRecord {
  checkedAt: number;
  outcome: "upToDate" | "available" | "error";
  availableVersion: string | null;
  error: string | null;
}

export type LogLevel = "INFO" | "WARN" | "ERROR" | "DEBUG";

export const BACKEND_STARTING = "Backend is starting";
export const BACKEND_NOT_STARTED = "Backend not started";
export const APP_LOCKED = "Tarnwick is locked. Unlock the app to continue.";

// --- the core
export const getAppVersion = () => invoke<string>("get_app_version");
export const showMainWindow = () => invoke<null>("show_main_window");
export const closeTabCommand = () => invoke<string>("close_tab_command");
export const logToNative = (level: LogLevel | string, message: string, timestamp: string) =>
  invoke<null>("log_to_native", { level, message, timestamp });

// --- the backend
export const getPort = () => invoke<number>("get_port");
/** The running backend's launch secret: it answers only requests that carry it. */
export const getBackendSecret = () => invoke<string>("get_backend_secret");
export const checkBackendBinary = () => invoke<BinaryStatus>("check_backend_binary");
export const restartBackend = () => invoke<string>("restart_backend");
export const terminateBackend = () => invoke<string>("terminate_backend");

// --- secrets, app lock, local data
export const secretGet = (key: string) => invoke<string | null>("secret_get", { key });
export const secretSet = (key: string, value: string) => invoke<null>("secret_set", { key, value });
export const secretDelete = (key: string) => invoke<null>("secret_delete", { key });
export const appLockStatus = () => invoke<AppLockStatus>("app_lock_status");
export const appLockEnable = (password: string) => invoke<null>("app_lock_enable", { password });
export const appLockDisable = (currentPassword: string) => invoke<null>("app_lock_disable", { currentPassword });
export const appLockChange = (currentPassword: string, newPassword: string) =>
  invoke<null>("app_lock_change", { currentPassword, newPassword });
export const appLockUnlock = (password: string) => invoke<null>("app_lock_unlock", { password });
export const resetLocalData = () => invoke<null>("reset_local_data");

// --- mongosh
export const downloadMongoshBinary = () => invoke<BinaryStatus>("download_mongosh_binary");
export const checkMongoshBinary = () => invoke<BinaryStatus>("check_mongosh_binary");
export const uninstallMongoshBinary = () => invoke<BinaryStatus>("uninstall_mongosh_binary");

// --- desktop updates
export const checkForUpdate = () => invoke<UpdateInfo | null>("check_for_update");
export const installUpdate = () => invoke<null>("install_update");
export const desktopUpdateStatus = () => invoke<UpdateInfo | null>("desktop_update_status");
export const desktopUpdateChannel = () => invoke<string>("desktop_update_channel");
export const desktopUpdateLastCheck = () => invoke<UpdateCheckRecord | null>("desktop_update_last_check");
