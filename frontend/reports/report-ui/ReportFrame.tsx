import type { ReactNode } from "react";

// The common frame of the report application's pages.
export function ReportFrame({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <main className="report-frame">
      <header className="report-frame__header">
        <span className="report-frame__brand">Tarnwick Reports</span>
      </header>
      <section className="report-frame__body">
        <h1>{heading}</h1>
        {children}
      </section>
    </main>
  );
}
