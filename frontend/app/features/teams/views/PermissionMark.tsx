import "./permissions.css";
import { CheckIcon, CloseIcon } from "../../../shared/ui/icons.tsx";

/** One access right of a role, shown granted (a tick, coloured) or not (a cross, struck through). */
export function PermissionMark({ label, granted }: { label: "Read" | "Write"; granted: boolean }) {
  const state = granted ? "granted" : "not granted";
  return (
    <span
      className={`tw-permission tw-permission--${granted ? "granted" : "denied"}`}
      data-granted={granted}
      aria-label={`${label}: ${state}`}
      title={`${label}: ${state}`}
    >
      {granted ? <CheckIcon /> : <CloseIcon />} {label}
    </span>
  );
}

/** Read and Write of a role's access list. */
export function PermissionMarks({ access }: { access: readonly string[] | undefined }) {
  return (
    <span className="tw-permissions">
      <PermissionMark label="Read" granted={access?.includes("read") ?? false} />
      <PermissionMark label="Write" granted={access?.includes("write") ?? false} />
    </span>
  );
}
