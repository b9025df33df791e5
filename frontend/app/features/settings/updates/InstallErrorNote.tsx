import type { UpdateErrorClass } from "./api/updateErrors.ts";

export function InstallErrorNote({ error }: { error: UpdateErrorClass | null }) {
  if (!error) return null;
  return (
    <div role="alert">
      <strong>{error.summary}</strong>
      <p>{error.action}</p>
    </div>
  );
}
