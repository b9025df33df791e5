export type SaveStatus = { state: "idle" } | { state: "saving" } | { state: "saved" } | { state: "error"; message: string };

export function SaveState({ status }: { status: SaveStatus }) {
  if (status.state === "saving") return <span className="tw-save-state">Saving…</span>;
  if (status.state === "saved") return <span className="tw-save-state tw-save-state--ok">Saved</span>;
  if (status.state === "error") return <span className="tw-save-state tw-save-state--error" role="alert">{status.message}</span>;
  return null;
}
