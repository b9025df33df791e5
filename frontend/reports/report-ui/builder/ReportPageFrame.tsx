import { useState, type ReactNode } from "react";

export interface ReportDetails {
  name: string;
  description: string;
}

export interface ReportPageFrameProps {
  title?: string | undefined;
  description?: string | undefined;
  editable?: boolean;
  onDetailsChange?: ((details: ReportDetails) => Promise<unknown> | unknown) | undefined;
  navigation?: ReactNode;
  children: ReactNode;
}

export function ReportPageFrame({ title, description, editable = false, onDetailsChange, navigation, children }: ReportPageFrameProps) {
  const shownTitle = title?.trim() ? title : "Untitled report";
  const [editing, setEditing] = useState<ReportDetails | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const save = async () => {
    if (!editing || !onDetailsChange || saving) return;
    const details = { name: editing.name.trim(), description: editing.description.trim() };
    if (details.name === "") return setError("Give this report a title before saving.");
    setSaving(true);
    try {
      await onDetailsChange(details);
      setEditing(null);
      setError(null);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : "We couldn’t save the report details. Please try again.");
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="rb-stage">
      <article className="rb-page" style={{ maxWidth: 1120 }}>
        <header className="rb-page__header">
          <small>Tarnwick Reports</small>
          {editing ? (
            <div
              onKeyDown={(e) => {
                if (e.key === "Escape" && !saving) setEditing(null);
                if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) void save();
              }}
            >
              <input aria-label="Report title" placeholder="Report title" value={editing.name} onChange={(e) => setEditing({ ...editing, name: e.target.value })} />
              <textarea rows={2} placeholder="Add a description (optional)" value={editing.description} onChange={(e) => setEditing({ ...editing, description: e.target.value })} />
              {error && <p role="alert">{error}</p>}
              <button type="button" disabled={saving} onClick={() => void save()}>{saving ? "Saving details…" : "Save details"}</button>
              <button type="button" disabled={saving} onClick={() => setEditing(null)}>Cancel</button>
            </div>
          ) : (
            <>
              <h1>{shownTitle}</h1>
              {description && <p>{description}</p>}
              {editable && onDetailsChange && (
                <button type="button" aria-label="Edit report title and description" onClick={() => { setError(null); setEditing({ name: title ?? "", description: description ?? "" }); }}>
                  Edit details
                </button>
              )}
            </>
          )}
        </header>
        {navigation}
        <section id="report-page-panel" role="tabpanel">{children}</section>
        <footer className="rb-page__footer">
          <span>Tarnwick Reports</span>
          <span>{shownTitle}</span>
        </footer>
      </article>
    </div>
  );
}
