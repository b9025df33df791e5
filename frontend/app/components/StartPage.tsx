import { TarnwickMark } from "./TarnwickMark";

// The first screen of the window while the application starts.
export function StartPage() {
  return (
    <main className="start-page" data-testid="start-page">
      <div className="start-page__glow" aria-hidden="true" />
      <section className="start-page__card">
        <TarnwickMark size={76} />
        <h1 className="start-page__title">Tarnwick</h1>
        <p className="start-page__tagline">Your MongoDB databases, at home on the desktop.</p>
        <div className="start-page__status" role="status" aria-live="polite">
          <span className="start-page__spinner" aria-hidden="true" />
          <span>Getting things ready…</span>
        </div>
      </section>
      <footer className="start-page__footer">Connections · Queries · Aggregations · Shell · Reports</footer>
    </main>
  );
}
