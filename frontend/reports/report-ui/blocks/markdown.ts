// Text blocks hold Markdown written by other users of a shared report, shown
// inside the report page. HTML in the source stays text (markdown-it with
// html off), and DOMPurify then keeps only links and images whose targets
// cannot run script or read local files.
import DOMPurify from "dompurify";
import MarkdownIt from "markdown-it";

const LINK_SCHEMES = new Set(["http:", "https:", "mailto:"]);
const WEB_SCHEMES = new Set(["http:", "https:"]);
// Raster pictures only: an SVG document can carry script.
const RASTER_DATA_IMAGE = /^data:image\/(?:png|jpe?g|gif|webp|bmp|avif);base64,[a-z0-9+/=\s]*$/i;

function absoluteUrl(text: string): URL | null {
  try {
    return new URL(text.trim());
  } catch {
    return null;
  }
}

export function isAllowedLinkUrl(text: string): boolean {
  const url = absoluteUrl(text);
  return url !== null && LINK_SCHEMES.has(url.protocol);
}

/** The one rule for every picture of a report: web addresses and raster data images. */
export function isAllowedImageUrl(text: string | null | undefined): boolean {
  if (typeof text !== "string" || text.trim() === "") return false;
  if (RASTER_DATA_IMAGE.test(text.trim())) return true;
  const url = absoluteUrl(text);
  return url !== null && WEB_SCHEMES.has(url.protocol);
}

const markdown = new MarkdownIt({ html: false, linkify: true, typographer: true, breaks: false });
markdown.validateLink = (url) => isAllowedLinkUrl(url) || isAllowedImageUrl(url);
const escapeHtml = markdown.utils.escapeHtml;
markdown.renderer.rules.fence = (tokens, index) => {
  const token = tokens[index]!;
  const language = token.info.trim().split(/\s+/)[0] || "text";
  return `<pre><code class="language-${escapeHtml(language)}">${escapeHtml(token.content)}</code></pre>\n`;
};

let purifier: ReturnType<typeof DOMPurify> | null = null;

function sanitizer(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  purifier = DOMPurify(window);
  purifier.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "A") {
      const href = node.getAttribute("href");
      if (href === null || !isAllowedLinkUrl(href)) {
        node.replaceWith(...Array.from(node.childNodes));
        return;
      }
      node.setAttribute("rel", "noopener noreferrer");
    } else if (node.nodeName === "IMG") {
      if (!isAllowedImageUrl(node.getAttribute("src"))) node.remove();
    }
  });
  return purifier;
}

export function renderMarkdown(source: string): string {
  return sanitizer().sanitize(markdown.render(source), {
    USE_PROFILES: { html: true },
    FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "iframe", "object", "embed"],
    FORBID_ATTR: ["style"],
  });
}
