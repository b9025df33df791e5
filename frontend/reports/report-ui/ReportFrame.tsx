import type { ReactNode } from "react";

const BRAND = "Tarnwick Reports";

// The common frame of the report application's pages. A page whose heading is the
// brand itself (the reports home) shows it once, as the header's heading.
export function ReportFrame({ heading, children }: { heading: string; children: ReactNode }) {
  const headingIsBrand = heading === BRAND;
  return (
    <main className="report-frame">
      <header className="report-frame__header">
        {headingIsBrand ? <h1 className="report-frame__brand">{BRAND}</h1> : <span className="report-frame__brand">{BRAND}</span>}
      </header>
      <section className="report-frame__body">
        {headingIsBrand ? null : <h1>{heading}</h1>}
        {children}
      </section>
    </main>
  );
}
