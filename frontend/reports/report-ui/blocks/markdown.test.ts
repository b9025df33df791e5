// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { isAllowedImageUrl, renderMarkdown } from "./markdown.ts";

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

function rendered(source: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = renderMarkdown(source);
  return holder;
}

describe("renderMarkdown with hostile sources", () => {
  it.each([
    ["<script>alert(1)</script>", "<script>alert(1)</script>"],
    ["<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"],
    ["| a |\n|---|\n| <a href=\"javascript:x\">go</a> |", "javascript:x\u201d>go</a>"],
  ])("shows HTML as text: %s", (source, text) => {
    const html = rendered(source);
    expect(html.querySelector("script, img, a[href]")).toBeNull();
    expect(html.textContent).toContain(text);
  });

  it.each([
    "[a](javascript:alert(1))",
    "[a](JAVASCRIPT:alert(1))",
    "[a](java&#x09;script:alert(1))",
    "[a](vbscript:x)",
    "[a](file:///etc/passwd)",
    "[a](data:text/html,<b>x</b>)",
    "see javascript:x here",
    "<javascript:alert(1)>",
  ])("makes no link of %s", (source) => {
    const html = rendered(source);
    expect(html.querySelector("a")).toBeNull();
    expect(html.querySelector("b, script")).toBeNull();
  });

  it("drops an SVG data image", () => {
    const html = rendered("![x](data:image/svg+xml,<svg onload=alert(1)>)");
    expect(html.querySelector("img, svg")).toBeNull();
  });

  it.each([
    [`![x](${PNG})`, "img", "src", PNG],
    ["![x](https://example.org/a.png)", "img", "src", "https://example.org/a.png"],
    ["[a](https://example.org)", "a", "href", "https://example.org"],
    ["[m](mailto:a@b.c)", "a", "href", "mailto:a@b.c"],
    ["visit https://example.org/x", "a", "href", "https://example.org/x"],
  ])("keeps %s", (source, tag, attribute, value) => {
    const element = rendered(source).querySelector(tag)!;
    expect(element.getAttribute(attribute)).toBe(value);
    if (tag === "a") expect(element.getAttribute("rel")).toBe("noopener noreferrer");
  });

  it("escapes fenced code and names its language", () => {
    const code = rendered("```js\nif (a < b) alert('<b>');\n```").querySelector("pre > code")!;
    expect(code.className).toBe("language-js");
    expect(code.textContent).toBe("if (a < b) alert('<b>');\n");
    expect(code.children).toHaveLength(0);
    expect(rendered("```\nplain\n```").querySelector("code")!.className).toBe("language-text");
  });

  it("renders tables, strikethrough and no break for a single newline", () => {
    const html = rendered("| a | b |\n|---|---|\n| 1 | ~~2~~ |\n\none\ntwo");
    expect(html.querySelector("table td s")?.textContent).toBe("2");
    expect(html.querySelector("br")).toBeNull();
  });
});

describe("isAllowedImageUrl", () => {
  it.each([
    [PNG, true],
    ["data:image/jpeg;base64,/9j/4AAQ", true],
    ["http://example.org/a.gif", true],
    ["https://example.org/a.webp", true],
    ["data:image/svg+xml;base64,PHN2Zz4=", false],
    ["data:text/html;base64,PGI+", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["/relative.png", false],
    ["", false],
    [undefined, false],
  ])("%s → %s", (url, allowed) => {
    expect(isAllowedImageUrl(url)).toBe(allowed);
  });
});
