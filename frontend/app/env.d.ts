// Set by the build: true only in the export of a native test build.
declare const __TARNWICK_TEST_HOOKS__: boolean;
