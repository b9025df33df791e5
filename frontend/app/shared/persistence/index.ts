export * from "./engine.ts";
export * from "./validators.ts";
export * from "./shapes.ts";
