import type { FastifyReply } from "fastify";

// The few HTML pages the service itself shows (the stand-in provider's page, link results).
// Every value put into them is escaped.
export function escapeHtml(value: string): string {
  return value.replace(/[&<>"']/g, (char) => `&#${char.charCodeAt(0)};`);
}

export function page(reply: FastifyReply, title: string, bodyHtml: string, options: { raw?: boolean } = {}): FastifyReply {
  const content = options.raw ? bodyHtml : `<p>${escapeHtml(bodyHtml)}</p>`;
  return reply
    .type("text/html; charset=utf-8")
    .header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' tarnwick:")
    .header("X-Frame-Options", "DENY")
    .send(
      `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
        `<style>body{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem}label,input,button{display:block;margin:.5rem 0}input{width:100%}</style>` +
        `</head><body><h1>${escapeHtml(title)}</h1>${content}</body></html>`,
    );
}
