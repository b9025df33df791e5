// The row actions' icons, from the one icon map.
export { CopyIcon, EyeIcon, TrashIcon } from "./icons.tsx";
