import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  // Golden driver code is checked by its own toolchains (scripts/check-driver-code.py), not as front-end code.
  { ignores: ["out/", "node_modules/", "app/queryKit/driverCode/golden/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
    },
  },
  {
    files: ["vite*.config.ts", "vitest.config.ts", "vitePlugins/**/*.ts", "eslint*.config.js"],
    languageOptions: { globals: { ...globals.node } },
  },
);
