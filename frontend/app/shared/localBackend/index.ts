export * from "./client.ts";
export * from "./cloudSession.ts";
export * from "./endpoints.ts";
export * from "./errors.ts";
export type * from "./replies.ts";
export * from "./transportProfiler.ts";
