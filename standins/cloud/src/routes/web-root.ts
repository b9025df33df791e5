import fastifyStatic from "@fastify/static";
import type { FastifyInstance } from "fastify";
import { statSync } from "node:fs";
import path from "node:path";
import { ApiError } from "../envelope.js";

// The service's web origin: the front-end's static export, one HTML entry per route
// ("/auth/oauth/callback" is "auth/oauth/callback/index.html"), so mailed links and the web
// callback of a provider sign-in open real pages.
function isFile(file: string): boolean {
  try {
    return statSync(file).isFile();
  } catch {
    return false;
  }
}

export function webRootRoutes(root: string) {
  const base = path.resolve(root);
  return async (app: FastifyInstance): Promise<void> => {
    await app.register(fastifyStatic, { root: base, serve: false });
    app.get("/*", async (request, reply) => {
      let pathname: string;
      try {
        pathname = decodeURIComponent(request.url.split("?")[0]);
      } catch {
        throw new ApiError(404, "Not found", "NOT_FOUND");
      }
      if (pathname.startsWith("/api/") || pathname.startsWith("/__test/")) throw new ApiError(404, "Not found", "NOT_FOUND");
      const wanted = path.resolve(base, "." + pathname);
      if (wanted !== base && !wanted.startsWith(base + path.sep)) throw new ApiError(404, "Not found", "NOT_FOUND");
      const found = [wanted, path.join(wanted, "index.html"), wanted + ".html"].find(isFile);
      if (!found) throw new ApiError(404, "Not found", "NOT_FOUND");
      return reply.sendFile(path.relative(base, found));
    });
  };
}
