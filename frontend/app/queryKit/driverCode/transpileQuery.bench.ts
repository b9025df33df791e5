// transpileQuery runs again on every option change: a 50-stage pipeline per target.
// npx vitest bench --run --config vitest.bench.config.ts
import { bench, describe } from "vitest";
import { SUPPORTED_LANGUAGES } from "./languages.ts";
import { transpileQuery } from "./transpileQuery.ts";

const STAGES = Array.from({ length: 50 }, (_, i) =>
  i % 2 === 0
    ? `{"$match": { n: { $gte: ${i} }, at: { $lt: ISODate("2024-01-0${(i % 9) + 1}T00:00:00Z") }, tag: "t${i}" }}`
    : `{"$group": { _id: "$city", total: { $sum: NumberLong("${i}") }, id: ObjectId("65a1b2c3d4e5f60718293a4b") }}`,
);
const aggregation = `[${STAGES.join(",\n")}]`;

describe("transpileQuery, 50-stage pipeline, imports and driver syntax on", () => {
  for (const language of SUPPORTED_LANGUAGES) {
    bench(language.id, () => {
      const result = transpileQuery({
        inputExpression: { exportMode: "Pipeline", aggregation }, outputLanguage: language.id,
        includeImports: true, includeDrivers: true, useBuilders: false,
      });
      if (!result.ok) throw new Error(result.message);
    });
  }
});
