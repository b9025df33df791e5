import type { DesktopUpdateProgress } from "../../../shared/native/index.ts";
import { updateProgressPercent } from "./api/updateErrors.ts";

export function UpdateProgressBar({ progress }: { progress: DesktopUpdateProgress | null }) {
  const percent = updateProgressPercent(progress);
  return (
    <div
      role="progressbar"
      aria-label="Update download progress"
      {...(percent === null ? {} : { "aria-valuenow": percent, "aria-valuemin": 0, "aria-valuemax": 100 })}
      className={percent === null ? "tw-update-progress tw-update-progress--indeterminate" : "tw-update-progress"}
    >
      <span style={percent === null ? undefined : { width: `${percent}%` }} />
    </div>
  );
}

export const updatingLabel = (progress: DesktopUpdateProgress | null) => {
  const percent = updateProgressPercent(progress);
  return percent === null ? "Updating…" : `Updating… ${percent}%`;
};
