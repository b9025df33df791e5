// Developer page (not linked from the application): the shell parser on any script.
import { useEffect, useState } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { MongoQueryParser, parseMongoObjectLiteral, parseShellScript } from "../shared/shellParser/index.ts";
import { Button } from "../shared/ui/Button.tsx";

export const SHELL_TEST_TEXTS = {
  resize: "Resize shell test panels",
  parsed: "Parsed Query:",
  motor: "Motor Compatible Output:",
  fallbackError: "An error occurred while parsing the query",
  runTests: "Run parser self-tests",
  results: "Test Results:",
  note: 'ObjectId("…") and ISODate("…") become {"$oid"} and {"$date"} values; nothing typed here is run in the page.',
} as const;

const SAMPLE = `const minAge = 21;
const stage = (field) => ({ $group: { _id: "$" + field, total: { $sum: 1 } } });
db.users.aggregate([{ $match: { age: { $gte: minAge } } }, stage("country")]).limit(10)`;

const SELF_TESTS: Array<[string, () => boolean]> = [
  ["getCollection gives a find", () => MongoQueryParser.parse('db.getCollection("c");')[0]?.operation === "FIND"],
  ["aggregate with limit", () => JSON.stringify(MongoQueryParser.parse("db.c.aggregate([]).limit(5);")[0]?.pipeline) === '[{"$limit":5}]'],
  ["ObjectId literal", () => JSON.stringify(parseMongoObjectLiteral('{_id: ObjectId("65a1b2c3d4e5f60718293a4b")}')) === '{"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}}'],
  ["count is refused", () => {
    try {
      MongoQueryParser.parse("db.c.count();");
      return false;
    } catch {
      return true;
    }
  }],
];

function withSemicolon(text: string): string {
  const trimmed = text.trimEnd();
  return trimmed.endsWith(";") ? trimmed : `${trimmed};`;
}

export default function ShellParserTestPage() {
  const [script, setScript] = useState(SAMPLE);
  const [results, setResults] = useState<string[]>([]);
  const [outcome, setOutcome] = useState<{ parsed: string | null; error: string | null }>({ parsed: null, error: null });
  useEffect(() => {
    let current = true;
    parseShellScript(withSemicolon(script)).then(
      (operations) => current && setOutcome({ parsed: JSON.stringify(operations, null, 2), error: null }),
      (error: unknown) => current && setOutcome({ parsed: null, error: (error instanceof Error && error.message) || SHELL_TEST_TEXTS.fallbackError }),
    );
    return () => {
      current = false;
    };
  }, [script]);

  return (
    <main className="tw-shell-test" style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      <Group orientation="horizontal" style={{ flex: 1 }}>
        <Panel id="editor" minSize="30%">
          <textarea
            aria-label="Shell script"
            data-language="mongodb-shell"
            spellCheck={false}
            value={script}
            onChange={(event) => setScript(event.target.value)}
            style={{ width: "100%", height: "100%", fontFamily: "monospace" }}
          />
        </Panel>
        <Separator aria-label={SHELL_TEST_TEXTS.resize} />
        <Panel id="output" minSize="30%">
          {outcome.error !== null ? (
            <pre role="alert">{outcome.error}</pre>
          ) : (
            <>
              <h2>{SHELL_TEST_TEXTS.parsed}</h2>
              <pre>{outcome.parsed}</pre>
              <h2>{SHELL_TEST_TEXTS.motor}</h2>
              <pre>{outcome.parsed}</pre>
            </>
          )}
        </Panel>
      </Group>
      <p>{SHELL_TEST_TEXTS.note}</p>
      <Button onClick={() => setResults(SELF_TESTS.map(([name, check]) => `${check() ? "PASS" : "FAIL"} ${name}`))}>{SHELL_TEST_TEXTS.runTests}</Button>
      {results.length > 0 ? (
        <section>
          <h2>{SHELL_TEST_TEXTS.results}</h2>
          {results.map((line) => (
            <div key={line}>{line}</div>
          ))}
        </section>
      ) : null}
    </main>
  );
}
