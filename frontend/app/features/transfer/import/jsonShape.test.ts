// Telling a JSON file's type from its text, and analysing the export's own files with the
// import's defaults against the real local backend and MongoDB stand-ins.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { toastStore } from "../../../shared/toast/toastCenter.ts";
import { useImportStore } from "../stores/importStore.ts";
import { installBackendPage, openStandinConnection, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../../../testKit/mongoStandin.ts";
import { analyzeImport } from "./importActions.ts";
import { DEFAULT_JSON_TYPE, type ImportFormState } from "./importForm.ts";
import { SHAPE_SAMPLE_BYTES, fittingJsonType, jsonTypeOf } from "./jsonShape.ts";

describe("jsonTypeOf", () => {
  it.each<[string, string, boolean, string | null]>([
    ["an array", '[{"a":1},{"a":2}]', true, "documents"],
    ["an array after a byte-order mark and blanks", '\uFEFF\n  [ ]', true, "documents"],
    ["one document a line", '{"a":1}\n{"a":2}\n', true, "lines"],
    ["lines with braces and quotes inside strings", '{"a":"}{\\"x"}\n{"b":[1,{"c":"]"}]}', true, "lines"],
    ["one document over several lines", '{\n  "a": 1,\n  "b": {"c": [1, 2]}\n}\n', true, "single"],
    ["the start of one long document", '{"a":"' + "x".repeat(100), false, "single"],
    ["one whole document at the end of a part read", '{"a":1}\n', false, null],
    ["something else after a document", '{"a":1} 42', true, null],
    ["an unclosed document in the whole file", '{"a":1', true, null],
    ["a bare value", "42", true, null],
    ["nothing", "  \n", true, null],
  ])("%s", (_name, text, complete, expected) => {
    expect(jsonTypeOf(text, complete)).toBe(expected);
  });

  it("reads only the start of a large file and keeps the user's choice where it fits", async () => {
    const line = JSON.stringify({ text: "y".repeat(200) }) + "\n";
    const big = new Blob([line.repeat(Math.ceil((SHAPE_SAMPLE_BYTES * 2) / line.length))]);
    expect(await fittingJsonType(big, "documents")).toBe("lines");
    expect(await fittingJsonType(new Blob(['{"a":1}']), "lines")).toBe("lines");
    expect(await fittingJsonType(new Blob(["not json"]), "single")).toBe("single");
  });
});

describe("analysing the export's own JSON files with the import's defaults", () => {
  let standin: Standin;
  let mongo: RunningMongo;
  let page: ReturnType<typeof installBackendPage>;
  let connectionId = "";
  const form: ImportFormState = { collection: "people", delimiter: "COMMA", importMode: "skip", jsonType: DEFAULT_JSON_TYPE, typeConversions: {} };

  beforeAll(async () => {
    [standin, mongo] = await Promise.all([startStandin(), startMongoStandin()]);
  }, 60000);
  afterAll(async () => {
    await Promise.all([standin?.stop(), mongo?.stop()]);
  });
  beforeEach(async () => {
    page = installBackendPage(standin, "json-shape-user");
    resetCloudSession();
    mongoServiceClient.clearPort();
    connectionId = await openStandinConnection(mongo.port);
    useImportStore.getState().cleanup();
    toastStore.setState({ toasts: [] });
  });
  afterEach(() => page.bridge.uninstall());

  it.each([
    ["one document a line", '{"name":"Ada","n":1}\n{"name":"Bo","n":2}\n{"name":"Cy","n":3}\n', "lines", 3],
    ["a single document", '{\n  "name": "Ada",\n  "n": 1\n}\n', "single", 1],
    ["an array", '[{"name":"Ada"},{"name":"Bo"}]', "documents", 2],
  ])("%s is analysed as its own type", async (_name, text, jsonType, count) => {
    const outcome = await analyzeImport({ connectionId, database: "imports", format: "JSON", file: new File([text], "people.json"), form });
    expect(outcome).toEqual({ planned: true, jsonType });
    expect(useImportStore.getState().importPlan?.count).toBe(count);
    expect(toastStore.getState().toasts).toEqual([]);
  });
});
