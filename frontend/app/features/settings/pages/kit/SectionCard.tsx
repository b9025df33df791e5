import type { ReactNode } from "react";

export function SectionCard({ title, description, actions, children }: { title: string; description?: ReactNode; actions?: ReactNode; children?: ReactNode }) {
  return (
    <section className="tw-settings-card" aria-label={title}>
      <header className="tw-settings-card__header">
        <div>
          <h3>{title}</h3>
          {description ? <p className="tw-settings-card__description">{description}</p> : null}
        </div>
        {actions}
      </header>
      <div className="tw-settings-card__rows">{children}</div>
    </section>
  );
}
