// What the Connection Manager says.
export const CONNECTION_MANAGER = "Connection Manager";
export const ADD_CONNECTION = "Add Connection";
export const ADD_FOLDER = "Add Folder";
export const CLOSE = "Close";
export const CONNECT = "Connect";
export const CONNECTING = "Connecting";
export const UNCATEGORIZED = "Uncategorized";
export const EMPTY_SUFFIX = " (Empty)";
export const TOGGLE_GROUP = "Toggle group";
export const FOLDER_MENU = "Folder menu";
export const CONNECTION_MENU = "Connection menu";
export const RENAME = "Rename";
export const DELETE = "Delete";
export const DELETING = "Deleting...";
export const CONNECTED = "Connected";
export const SHARED_CONNECTION = "Shared connection";
export const SHARE_CONNECTION = "Share Connection";
export const EDIT_CONNECTION = "Edit Connection";
export const DELETE_CONNECTION = "Delete Connection";
export const SHARED_TAB_PREFIX = "Shared: ";

export const LOAD_FAILED_HEADING = "Unable to load connections";
export const LOAD_FAILED_TEXT = "Your saved connections and folders could not be loaded. Check your connection and try again.";
export const RETRY = "Retry";

export const SUCCESS = "Success";
export const ERROR = "Error";
export const CONNECTION_MOVED = "Connection moved successfully";
export const MOVE_FAILED = "Failed to move connection";
export const CONNECTION_SUCCESSFUL = "Connection successful";
export const DATABASE_CONNECTION_ESTABLISHED = "Database connection established";
export const CONNECTION_FAILED = "Connection failed";
export const LOGIN_REQUIRED_TITLE = "Database login required";
export const LOGIN_REQUIRED_TEXT =
  "This shared connection needs a database login from its owner. Ask the owner to add a database login to the role or share they gave you.";
export const CONNECTION_DELETED = "Connection deleted";
export const CONNECTION_REMOVED = "The connection has been removed";
export const DELETE_FAILED = "Delete failed";

export const CREATE_NEW_FOLDER = "Create New Folder";
export const FOLDER_NAME = "Folder Name";
export const FOLDER_NAME_PLACEHOLDER = "Enter folder name";
export const CANCEL = "Cancel";
export const CREATE = "Create";
export const CREATING = "Creating...";
export const FOLDER_NAME_EMPTY = "Folder name cannot be empty";
export const FOLDER_CREATED = "Folder created successfully";
export const FOLDER_CREATE_FAILED = "Failed to create folder";
export const FOLDER_RENAMED = "Folder renamed successfully";
export const FOLDER_RENAME_FAILED = "Failed to rename folder";
export const FOLDER_DELETED = "Folder deleted successfully";
export const FOLDER_DELETE_FAILED = "Failed to delete folder";

export const DRAG_DATA_TYPE = "application/json";
export const CONNECTION_SELECT_EVENT = "connection-select";
export const FOCUS_CONNECTION_EVENT = "focus-connection";
export const MINIMUM_CONNECT_MS = 1000;
export const FOCUS_AFTER_SIDEBAR_MS = 350;
export const FOCUS_DELAY_MS = 50;
export const DRAG_IMAGE_MAX_WIDTH_PX = 200;
