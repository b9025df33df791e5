import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { StartPage } from "./StartPage";

describe("StartPage", () => {
  const markup = renderToStaticMarkup(<StartPage />);

  it("names the product in its heading and its mark", () => {
    expect(markup).toContain('<h1 class="start-page__title">Tarnwick</h1>');
    expect(markup).toContain('aria-label="Tarnwick"');
  });

  it("tells assistive technology that it is waiting", () => {
    expect(markup).toMatch(/role="status"[^>]*aria-live="polite"/);
  });
});
