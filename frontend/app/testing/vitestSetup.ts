// Component tests wait for answers of real stand-in processes; one second (the
// library's default) is too short on a machine that is also building.
// Only files with a document use the library, and loading it (with React's DOM
// renderer) is most of what this set-up costs each file, so the others skip it.
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/react");
  configure({ asyncUtilTimeout: 10_000 });
}

export {};
