#!/usr/bin/env python3
"""Checks every #include of the sources against the components table of DEVELOPING.md.

usage: check_layering.py SOURCE_DIR      checks the tree; exit 1 and one line per fault
       check_layering.py --self-test      checks the checker on a small tree of its own

The table is the one under DEVELOPING.md's "## Architecture" heading: its first column names a
component folder (or several, comma-separated), its last column the components it may use.
In that column a backticked name ending in "/" is a component folder, one with a dot is a
single header (`VelmoVodOdEncoder/VelmoVodOdEncoder_options.h`), any other backticked name an
outside library (`snappy`); the word "anything" lifts every limit. A file belongs to the
component whose folder is the longest prefix of its path. Faults: an include of another
component, or of an outside library, that the table does not allow; a source file under no
component; a component folder that is not in the tree.
"""
import os
import re
import sys
import tempfile

# The developers' document at the top of the tree, which holds the table.
TABLE_FILE = "DEVELOPING.md"
# Headers of outside libraries, by the name the table gives the library.
LIBRARY_HEADERS = {
    "snappy-c.h": "snappy",
    "snappy.h": "snappy",
    "png.h": "libpng",
}
SOURCE_SUFFIXES = (".h", ".cpp")
SKIPPED_DIRS = {".git", "build", "out"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


class Component:
    def __init__(self, folder, uses, anything):
        self.folder = folder
        self.folders = {u for u in uses if u.endswith("/")}
        self.headers = {u for u in uses if not u.endswith("/") and "." in u}
        self.libraries = {u for u in uses if not u.endswith("/") and "." not in u}
        self.anything = anything


def read_table(document_text):
    """The components of the architecture table, by folder."""
    section = re.search(r"^## Architecture\n(.*?)(?=^## |\Z)", document_text, re.M | re.S)
    if section is None:
        raise ValueError(f"{TABLE_FILE} has no '## Architecture' section")
    components = {}
    for line in section.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not line.lstrip().startswith("|"):
            continue
        folders = re.findall(r"`([^`]+/)`", cells[0])
        if not folders:
            continue  # the header row and its rule
        uses = re.findall(r"`([^`]+)`", cells[-1])
        anything = "anything" in cells[-1]
        for folder in folders:
            components[folder] = Component(folder, uses, anything)
    if not components:
        raise ValueError(f"the architecture table of {TABLE_FILE} names no component")
    return components


def owner(path, components):
    """The component whose folder is the longest prefix of path, or None."""
    best = None
    for folder in components:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def check(root):
    """Fault lines for the tree at root."""
    with open(os.path.join(root, TABLE_FILE), encoding="utf-8") as f:
        components = read_table(f.read())
    faults = []
    for folder in sorted(components):
        if not os.path.isdir(os.path.join(root, folder)):
            faults.append(f"{TABLE_FILE}: component {folder} is not in the tree")
    for path in source_files(root):
        mine = owner(path, components)
        if mine is None:
            faults.append(f"{path}: belongs to no component of {TABLE_FILE}'s architecture table")
            continue
        c = components[mine]
        if c.anything:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            kind, name = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            if kind == '"':
                theirs = owner(name, components)
                if theirs is None or theirs == mine:
                    continue
                if theirs in c.folders or name in c.headers:
                    continue
                faults.append(f"{path}:{line}: {mine} may not include {name} ({theirs})")
            else:
                library = LIBRARY_HEADERS.get(name)
                if library is not None and library not in c.libraries:
                    faults.append(f"{path}:{line}: {mine} may not use {library} (<{name}>)")
    return faults


def self_test():
    document = """# X

## Architecture
| component | for | may use |
|---|---|---|
| `a/` | base | the standard library |
| `a/sub/` | part | `a/`, `snappy` |
| `b/` | top | `a/sub/`, `c/one.h` |
| `c/` | side | the standard library |
| `t/`, `u/` | tests | anything |

## Next
"""
    files = {
        "a/base.h": '#include "a/sub/part.h"\n',             # a/ may not use a/sub/
        "a/sub/part.h": '#include "a/base.h"\n#include <snappy-c.h>\n',
        "b/top.cpp": '#include "a/sub/part.h"\n#include "c/one.h"\n#include "c/two.h"\n'
                     '#include <png.h>\n#include "b/top.h"\n',
        "c/one.h": "", "c/two.h": "",
        "t/x_test.cpp": '#include "b/top.cpp"\n#include <png.h>\n',
        "stray/file.cpp": "",
    }
    expected = [
        "DEVELOPING.md: component u/ is not in the tree",
        "a/base.h:1: a/ may not include a/sub/part.h (a/sub/)",
        "b/top.cpp:3: b/ may not include c/two.h (c/)",
        "b/top.cpp:4: b/ may not use libpng (<png.h>)",
        "stray/file.cpp: belongs to no component of DEVELOPING.md's architecture table",
    ]
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, TABLE_FILE), "w", encoding="utf-8") as f:
            f.write(document)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        got = check(root)
    if got != expected:
        print("self-test failed:\n  got:\n    " + "\n    ".join(got) +
              "\n  expected:\n    " + "\n    ".join(expected))
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes or files cross {TABLE_FILE}'s architecture table")
        return 1
    print(f"every include keeps to {TABLE_FILE}'s architecture table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
