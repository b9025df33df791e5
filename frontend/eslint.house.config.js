// The lint rules with the house's import directions, all checked in one pass by `npm run lint`:
//   routes and boot -> features/workspace -> the other features -> queryKit -> state -> shared.
// A feature never reaches into another; queryKit holds the query pieces several features
// share (result viewer, toolbar, editors' stores) and imports state and shared only;
// state imports no feature, shared imports no feature and no store, and the report application stands on app/shared alone.
// Features are read from the folder, so a new one is covered without an edit here.
import { readdirSync } from "node:fs";
import importX from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import base from "./eslint.config.js";

const FEATURES = readdirSync(new URL("./app/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const ROUTES = readdirSync(new URL("./app", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && !["features", "queryKit", "state", "shared", "styles"].includes(entry.name))
  .map((entry) => `./app/${entry.name}`);
const COMPOSERS = [...ROUTES, "./app/App.tsx", "./app/main.tsx", "./app/routes.tsx"];

const zones = [
  ...FEATURES.filter((feature) => feature !== "workspace").map((feature) => ({
    target: `./app/features/${feature}`,
    from: "./app/features",
    except: [`./${feature}`],
    message: "A feature does not import another feature: move the shared part into app/shared, app/state or app/queryKit, or let the workspace compose them.",
  })),
  { target: "./app/features", from: COMPOSERS, message: "Features do not import the routes or the boot layer that compose them." },
  { target: "./app/queryKit", from: ["./app/features", ...COMPOSERS], message: "The query kit imports state and shared only." },
  { target: "./app/state", from: ["./app/features", "./app/queryKit", ...COMPOSERS], message: "App-wide state does not import features or routes." },
  { target: "./app/shared", from: ["./app/features", "./app/queryKit", "./app/state", ...COMPOSERS], message: "Shared code imports no feature, store or route." },
  { target: "./reports", from: "./app", except: ["./shared"], message: "The report application uses app/shared only." },
];

export default [
  ...base,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: { "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.json" })] },
    rules: {
      "import-x/no-restricted-paths": ["error", { zones }],
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
    },
  },
];
