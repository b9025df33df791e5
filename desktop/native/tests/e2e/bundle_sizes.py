"""Compressed sizes of the front-end export's scripts, for the benchmarks: what the start
page loads at once, and which chunks a page or a tab adds after it. Chunks are followed
the way the bundle loads them: static imports, and lazy imports with the preload list
the bundle keeps beside each one."""
import glob
import gzip
import os
import re

from cloud_world import BUILD_EXPORT

STATIC = "_app/static"
STATIC_IMPORT = re.compile(r'(?:from|import)\s*"\./([^"]+\.js)"')
# import(`./X.js`) with, shortly after it, __vite__mapDeps([indices into the chunk's file table])
LAZY_IMPORT = re.compile(r"import\(`\./([^`]+\.js)`\)((?:(?!import\().){0,80}?__vite__mapDeps\(\[([\d,]*)\]\))?")
FILE_TABLE = re.compile(r'm\.f=\[([^\]]*)\]')


def _read(name):
    with open(os.path.join(BUILD_EXPORT, STATIC, name), encoding="utf-8") as script:
        return script.read()


def packed_size(name):
    with open(os.path.join(BUILD_EXPORT, STATIC, name), "rb") as script:
        return len(gzip.compress(script.read(), 9))


def start_page_scripts():
    """The scripts the start page's HTML loads at once."""
    with open(os.path.join(BUILD_EXPORT, "index.html"), encoding="utf-8") as page:
        html = page.read()
    return [os.path.basename(name) for name in re.findall(rf'(?:src|href)="/{STATIC}/([^"]+\.js)"', html)]


def start_page_script_sizes():
    """(raw, gzip -9) bytes of the scripts the start page loads at once, and their count."""
    names = start_page_scripts()
    raw = sum(os.path.getsize(os.path.join(BUILD_EXPORT, STATIC, name)) for name in names)
    return raw, sum(map(packed_size, names)), len(names)


def _lazy_imports(name):
    """(chunk, its preload list) for every lazy import in a chunk."""
    text = _read(name)
    table = FILE_TABLE.search(text)
    files = [os.path.basename(f.strip('"')) for f in table.group(1).split(",")] if table else []
    found = []
    for match in LAZY_IMPORT.finditer(text):
        deps = [files[int(i)] for i in match.group(3).split(",") if i] if match.group(3) else []
        found.append((match.group(1), [d for d in deps if d.endswith(".js")]))
    return found


def static_closure(names):
    seen, todo = set(), list(names)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        todo.extend(STATIC_IMPORT.findall(_read(name)))
    return seen


def chunk_named(prefix):
    """The one export chunk named after a module (Vite's "Name-hash.js")."""
    found = [os.path.basename(p) for p in glob.glob(os.path.join(BUILD_EXPORT, STATIC, f"{prefix}-*.js"))]
    if len(found) != 1:
        raise RuntimeError(f"expected one {prefix} chunk in the export, found {found}")
    return found[0]


def lazy_part(entry, loaded):
    """The chunks a lazily loaded module brings beyond `loaded`: its static imports, then every
    lazy import made from those chunks (with its preload list), recursively."""
    part = static_closure([entry]) - loaded
    todo = list(part)
    while todo:
        for target, deps in _lazy_imports(todo.pop()):
            added = static_closure([target, *deps]) - loaded - part
            part |= added
            todo.extend(added)
    return part
