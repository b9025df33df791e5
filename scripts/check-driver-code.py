#!/usr/bin/env python3
"""Compiles or parses every golden file of the driver-code export with the
target's own toolchain and Debian's drivers: python3 -m py_compile, node --check
(ES modules), javac against libmongodb-java, go build against
golang-mongodb-mongo-driver-dev (GOPATH mode), mcs --parse and rustfmt.
Statements are wrapped in the smallest program that gives them a collection."""
import concurrent.futures
import glob
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOLDEN = os.path.join(ROOT, "frontend/app/services/driverCode/golden")
# One build cache for every Go check: the driver's packages compile once.
GO_CACHE = os.path.join(ROOT, "build", "driver-code-gocache")
JAVA_CLASSPATH = ":".join(
    os.path.join("/usr/share/java", jar) for jar in ("bson.jar", "mongodb-driver.jar", "mongodb-driver-core.jar")
)


def run(command, cwd, env=None):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=300)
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
    return run([sys.executable, "-m", "py_compile", target], work)


def check_node(path, work):
    target = os.path.join(work, "exported.mjs")
    open(target, "w", encoding="utf-8").write(open(path, encoding="utf-8").read())
    return run(["node", "--check", target], work)


def check_java(path, work):
    imports, body = split_imports(open(path, encoding="utf-8").read(), lambda line: line.startswith("import "))
    program = "MongoClients.create" in "\n".join(body)
    signature = "static void run()" if program else "static void run(MongoCollection<Document> collection)"
    source = "\n".join(imports + ["import com.mongodb.client.MongoCollection;", "", "public class Exported {",
                                  f"    {signature} throws Exception {{", indent(body, 8), "    }", "}", ""])
    open(os.path.join(work, "Exported.java"), "w", encoding="utf-8").write(source)
    stubs = sorted(glob.glob(os.path.join(GOLDEN, "stubs/com/mongodb/client/*.java")))
    return run(["javac", "-encoding", "UTF-8", "-cp", JAVA_CLASSPATH, "-d", os.path.join(work, "classes"),
                "Exported.java", *stubs], work)


def check_csharp(path, work):
    usings, body = split_imports(open(path, encoding="utf-8").read(), lambda line: line.startswith("using "))
    parameter = "" if "new MongoClient(" in "\n".join(body) else "dynamic collection"
    source = "\n".join(usings + ["", "class Exported {", f"    async System.Threading.Tasks.Task Run({parameter}) {{",
                                 indent(body, 8), "    }", "}", ""])
    open(os.path.join(work, "Exported.cs"), "w", encoding="utf-8").write(source)
    return run(["mcs", "--parse", "Exported.cs"], work)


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
    code, output = run(["go", "build", "-o", os.path.join(work, "exported"), "main.go"], work, env)
    if code == 0:
        code, output = run(["go", "vet", "main.go"], work, env)
    return code, output


def check_rust(path, work):
    text = open(path, encoding="utf-8").read()
    if "fn main" not in text:
        uses, body = split_imports(text, lambda line: line.startswith("use "))
        text = "\n".join(uses + ["", "async fn exported(collection: mongodb::Collection<Document>) -> mongodb::error::Result<()> {",
                                 indent(body, 4), "    Ok(())", "}", ""])
    target = os.path.join(work, "exported.rs")
    open(target, "w", encoding="utf-8").write(text)
    return run(["/usr/bin/rustfmt", "--edition", "2021", "--emit", "stdout", target], work)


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


def main():
    files = sorted(
        path for language in CHECKS for path in glob.glob(os.path.join(GOLDEN, language, "*")) if os.path.isfile(path)
    )
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("DRIVER_CODE_JOBS", "2"))) as pool:
        for path, code, output in pool.map(check, files):
            name = os.path.relpath(path, GOLDEN)
            if code == 0:
                print(f"ok   {name}")
            else:
                failed += 1
                print(f"FAIL {name}\n{output}")
    print(f"{len(files) - failed} of {len(files)} golden files compile")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
