#!/usr/bin/env python3
"""Compiles or parses every golden file of the driver-code export with the
target's own toolchain and Debian's drivers: python3 -m py_compile, node --check
(ES modules), javac against libmongodb-java, go build against
golang-mongodb-mongo-driver-dev (GOPATH mode), mcs --parse and rustfmt.
Statements are wrapped in the smallest program that gives them a collection.
The Node.js goldens also run, with the mongodb driver, against the MongoDB
stand-in on seeded data (golden/nodejs_runs.json) and must return what it says."""
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOLDEN = os.path.join(ROOT, "frontend/app/queryKit/driverCode/golden")
NODE_RUNS = os.path.join(GOLDEN, "nodejs_runs.json")
# The stand-in's own package holds the driver the goldens import (its lock pins the version).
MONGO_PACKAGE = os.path.join(ROOT, "standins", "mongo-server")
MONGO_CLI = os.path.join(MONGO_PACKAGE, "dist", "cli.js")
# One build cache for every Go check: the driver's packages compile once.
GO_CACHE = os.path.join(ROOT, "build", "driver-code-gocache")
JAVA_CLASSPATH = ":".join(
    os.path.join("/usr/share/java", jar) for jar in ("bson.jar", "mongodb-driver.jar", "mongodb-driver-core.jar")
)


# A toolchain's first run fills its cache (Go builds its standard library), which
# takes minutes on a small machine busy with the native builds.
COMMAND_TIMEOUT = 1200


def run_command(command, cwd, env=None):
    try:
        done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
    except subprocess.TimeoutExpired:
        return 124, f"{command[0]} did not finish within {COMMAND_TIMEOUT} s"
    return done.returncode, (done.stdout + done.stderr).strip()


def split_imports(text, is_import):
    lines = text.split("\n")
    imports = [line for line in lines if is_import(line)]
    body = [line for line in lines if not is_import(line)]
    return imports, body


def indent(lines, spaces):
    return "\n".join((" " * spaces + line) if line else "" for line in lines)


def check_python(path, work, motor):
    text = open(path, encoding="utf-8").read()
    if motor and "async def main" not in text:
        text = "async def exported(collection):\n" + indent(text.split("\n"), 4) + "\n"
    target = os.path.join(work, "exported.py")
    open(target, "w", encoding="utf-8").write(text)
    return run_command([sys.executable, "-m", "py_compile", target], work)


def check_node(path, work):
    target = os.path.join(work, "exported.mjs")
    open(target, "w", encoding="utf-8").write(open(path, encoding="utf-8").read())
    return run_command(["node", "--check", target], work)


def check_java(path, work):
    imports, body = split_imports(open(path, encoding="utf-8").read(), lambda line: line.startswith("import "))
    program = "MongoClients.create" in "\n".join(body)
    signature = "static void run()" if program else "static void run(MongoCollection<Document> collection)"
    source = "\n".join(imports + ["import com.mongodb.client.MongoCollection;", "", "public class Exported {",
                                  f"    {signature} throws Exception {{", indent(body, 8), "    }", "}", ""])
    open(os.path.join(work, "Exported.java"), "w", encoding="utf-8").write(source)
    stubs = sorted(glob.glob(os.path.join(GOLDEN, "stubs/com/mongodb/client/*.java")))
    return run_command(["javac", "-encoding", "UTF-8", "-cp", JAVA_CLASSPATH, "-d", os.path.join(work, "classes"),
                "Exported.java", *stubs], work)


def check_csharp(path, work):
    usings, body = split_imports(open(path, encoding="utf-8").read(), lambda line: line.startswith("using "))
    parameter = "" if "new MongoClient(" in "\n".join(body) else "dynamic collection"
    source = "\n".join(usings + ["", "class Exported {", f"    async System.Threading.Tasks.Task Run({parameter}) {{",
                                 indent(body, 8), "    }", "}", ""])
    open(os.path.join(work, "Exported.cs"), "w", encoding="utf-8").write(source)
    return run_command(["mcs", "--parse", "Exported.cs"], work)


def check_go(path, work):
    text = open(path, encoding="utf-8").read()
    if not text.startswith("package main"):
        head, _, rest = text.partition("\n)\n")
        packages = head.split("\n")[1:]
        if '    "go.mongodb.org/mongo-driver/mongo"' not in packages:
            packages.append('    "go.mongodb.org/mongo-driver/mongo"')
        text = "\n".join(["package main", "", "import ("] + packages + [")", "", "func main() {",
                          "    ctx := context.Background()", "    var collection *mongo.Collection",
                          indent(rest.strip("\n").split("\n"), 4), "    _ = result", "}", ""])
    open(os.path.join(work, "main.go"), "w", encoding="utf-8").write(text)
    env = dict(os.environ, GO111MODULE="off", GOPATH="/usr/share/gocode", GOCACHE=GO_CACHE,
               GOFLAGS="")
    code, output = run_command(["go", "build", "-o", os.path.join(work, "exported"), "main.go"], work, env)
    if code == 0:
        code, output = run_command(["go", "vet", "main.go"], work, env)
    return code, output


def check_rust(path, work):
    text = open(path, encoding="utf-8").read()
    if "fn main" not in text:
        uses, body = split_imports(text, lambda line: line.startswith("use "))
        text = "\n".join(uses + ["", "async fn exported(collection: mongodb::Collection<Document>) -> mongodb::error::Result<()> {",
                                 indent(body, 4), "    Ok(())", "}", ""])
    target = os.path.join(work, "exported.rs")
    open(target, "w", encoding="utf-8").write(text)
    return run_command(["/usr/bin/rustfmt", "--edition", "2021", "--emit", "stdout", target], work)


CHECKS = {
    "python": lambda p, w: check_python(p, w, False),
    "python_motor": lambda p, w: check_python(p, w, True),
    "nodejs": check_node,
    "nodejs_mongoose": check_node,
    "java": check_java,
    "csharp": check_csharp,
    "go": check_go,
    "rust": check_rust,
}


def check(path):
    language = os.path.basename(os.path.dirname(path))
    with tempfile.TemporaryDirectory(prefix="driver-code-") as work:
        code, output = CHECKS[language](path, work)
    return path, code, output


# Seeds the case's collection, runs the golden's statement on it and prints whether
# its result equals the expected documents (both through Extended JSON, so types count).
NODE_CASE = """
import { MongoClient as TwClient, BSON as TwBSON } from 'mongodb';
const twCase = JSON.parse(process.env.TW_CASE);
const twClient = await TwClient.connect(process.env.TW_URI);
const collection = twClient.db('drivercode').collection(process.env.TW_NAME);
await collection.drop().catch(() => {});
await collection.insertMany(TwBSON.EJSON.parse(JSON.stringify(twCase.seed), { relaxed: false }));
try {
%BODY%
  const twText = (docs) => docs.map((d) => TwBSON.EJSON.stringify(d, { relaxed: false }));
  let got = twCase.expected_ids ? result.map((d) => d._id) : twText(result);
  let want = twCase.expected_ids ?? twText(TwBSON.EJSON.parse(JSON.stringify(twCase.expected)));
  if (twCase.unordered) { got = [...got].sort(); want = [...want].sort(); }
  console.log(JSON.stringify({ ok: JSON.stringify(got) === JSON.stringify(want), got, want }));
} finally {
  await twClient.close();
}
"""

SEED_PROGRAM = """
import { MongoClient, BSON } from 'mongodb';
const run = JSON.parse(process.env.TW_CASE);
const client = await MongoClient.connect(process.env.TW_URI);
const collection = client.db(run.database).collection(run.collection);
await collection.drop().catch(() => {});
await collection.insertMany(BSON.EJSON.parse(JSON.stringify(run.seed), { relaxed: false }));
await client.close();
"""


class MongoStandin:
    """The MongoDB stand-in on a free port of 127.0.0.1, for as long as the runs take."""

    def __enter__(self):
        if not os.path.exists(MONGO_CLI):
            subprocess.run(["npm", "run", "--silent", "build"], cwd=MONGO_PACKAGE, check=True, timeout=300)
        self.proc = subprocess.Popen(["node", MONGO_CLI, "--port", "0"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        match = re.search(r"ready on port (\d+)", line)
        if not match:
            self.__exit__()
            raise RuntimeError(f"the MongoDB stand-in did not start: {line}")
        self.uri = f"mongodb://127.0.0.1:{match.group(1)}/"
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        self.proc.stdout.close()


def report(name, code, output):
    """Prints one check's outcome; 1 when it failed."""
    print(f"ok   {name}" if code == 0 else f"FAIL {name}\n{output}")
    return 0 if code == 0 else 1


def run_node(name, run, uri, work):
    """Runs one Node.js golden against the stand-in; (exit code, what went wrong)."""
    text = open(os.path.join(GOLDEN, "nodejs", f"{name}.mjs"), encoding="utf-8").read()
    # ES modules find "mongodb" in a node_modules folder above them.
    os.symlink(os.path.join(MONGO_PACKAGE, "node_modules"), os.path.join(work, "node_modules"))
    env = dict(os.environ, TW_URI=uri, TW_NAME=name, TW_CASE=json.dumps(run))
    if "stdout" in run:
        seed = os.path.join(work, "seed.mjs")
        open(seed, "w", encoding="utf-8").write(SEED_PROGRAM)
        code, output = run_command(["node", seed], work, env)
        if code != 0:
            return code, output
        program = os.path.join(work, "program.mjs")
        open(program, "w", encoding="utf-8").write(text.replace("YOUR_MONGODB_URI", uri))
        done = subprocess.run(["node", program], cwd=work, env=env, capture_output=True, text=True, timeout=60)
        if done.returncode != 0 or done.stdout != run["stdout"]:
            return 1, f"printed {done.stdout!r}, expected {run['stdout']!r}\n{done.stderr}"
        return 0, ""
    imports, body = split_imports(text, lambda line: line.startswith("import "))
    target = os.path.join(work, "case.mjs")
    open(target, "w", encoding="utf-8").write("\n".join(imports) + NODE_CASE.replace("%BODY%", indent(body, 2)))
    code, output = run_command(["node", target], work, env)
    if code != 0:
        return code, output
    verdict = next((json.loads(line) for line in output.split("\n") if line.startswith('{"ok":')), None)
    if verdict is None:
        return 1, f"no verdict in {output!r}"
    return (0, "") if verdict["ok"] else (1, f"returned {verdict['got']}, expected {verdict['want']}")


def run_node_goldens():
    runs = {name: run for name, run in json.load(open(NODE_RUNS, encoding="utf-8")).items() if not name.startswith("_")}
    names = sorted(os.path.splitext(os.path.basename(path))[0] for path in glob.glob(os.path.join(GOLDEN, "nodejs", "*.mjs")))
    failed = 0
    with MongoStandin() as mongo:
        for name in names:
            if name not in runs:
                failed += 1
                print(f"FAIL run nodejs/{name}.mjs: no seeded case in nodejs_runs.json")
                continue
            with tempfile.TemporaryDirectory(prefix="driver-code-run-") as work:
                failed += report(f"run nodejs/{name}.mjs", *run_node(name, runs[name], mongo.uri, work))
    print(f"{len(names) - failed} of {len(names)} Node.js goldens return the expected documents")
    return failed


def main():
    files = sorted(
        path for language in CHECKS for path in glob.glob(os.path.join(GOLDEN, language, "*")) if os.path.isfile(path)
    )
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("DRIVER_CODE_JOBS", "2"))) as pool:
        for path, code, output in pool.map(check, files):
            failed += report(os.path.relpath(path, GOLDEN), code, output)
    print(f"{len(files) - failed} of {len(files)} golden files compile")
    failed += run_node_goldens()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
