#!/usr/bin/env python3
"""Checks every #include of the sources against the components list of DEVELOPING.md.

usage: check_layering.py SOURCE_DIR      checks the tree; exit 1 and one line per fault
       check_layering.py --self-test      checks the checker on a small tree of its own

The list is the one under DEVELOPING.md's "## Architecture" heading. Each of its entries (an item
"- ", wrapped over indented lines) names a component folder, or several, comma-separated, before
its first colon, and the components it may use after "May use:". There a backticked name ending
in "/" is a component folder, one with a dot is a single header
(`VelmoVodOdEncoder/VelmoVodOdEncoder_options.h`), any other backticked name an outside library
(`snappy`); the word "anything" lifts every limit. What lies between says what the component is
for: the names in it count for nothing. A file belongs to the component whose folder is the
longest prefix of its path. Faults: an include of another component, or of an outside library,
that the list does not allow; a source file under no component; a component folder that is not
in the tree.
"""
import os
import re
import sys
import tempfile

# The developers' document at the top of the tree, which holds the list.
DOCUMENT = "DEVELOPING.md"
# Headers of outside libraries, by the name the list gives the library.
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


def list_entries(section_text):
    """The items of the section's list, each with its wrapped lines joined."""
    entries, open_entry = [], False
    for line in section_text.splitlines():
        if line.startswith("- "):
            entries.append(line[2:].strip())
            open_entry = True
        elif open_entry and line.startswith("  ") and line.strip():
            entries[-1] += " " + line.strip()
        else:
            open_entry = False
    return entries


def read_components(document_text):
    """The components of the architecture list, by folder."""
    section = re.search(r"^## Architecture\n(.*?)(?=^## |\Z)", document_text, re.M | re.S)
    if section is None:
        raise ValueError(f"{DOCUMENT} has no '## Architecture' section")
    components = {}
    for entry in list_entries(section.group(1)):
        folders = re.findall(r"`([^`]+/)`", entry.split(":", 1)[0])
        if not folders:
            continue
        if "May use:" not in entry:
            raise ValueError(f"the architecture entry of {', '.join(folders)} in {DOCUMENT} says nothing of "
                             "what it may use (\"May use:\")")
        allowed = entry.rsplit("May use:", 1)[1]
        uses = re.findall(r"`([^`]+)`", allowed)
        anything = "anything" in allowed
        for folder in folders:
            components[folder] = Component(folder, uses, anything)
    if not components:
        raise ValueError(f"the architecture list of {DOCUMENT} names no component")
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
    with open(os.path.join(root, DOCUMENT), encoding="utf-8") as f:
        components = read_components(f.read())
    faults = []
    for folder in sorted(components):
        if not os.path.isdir(os.path.join(root, folder)):
            faults.append(f"{DOCUMENT}: component {folder} is not in the tree")
    for path in source_files(root):
        mine = owner(path, components)
        if mine is None:
            faults.append(f"{path}: belongs to no component of {DOCUMENT}'s architecture list")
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
- `a/`: base. May use: the standard library.
- `a/sub/`: part. May use: `a/`, `snappy`.
- `b/`: top, which names `c/two.h` and `x/` in passing and wraps
  over two lines. May use: `a/sub/`, `c/one.h`.
- `c/`: side. May use: the standard library.
- `t/`, `u/`: tests. May use: anything.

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
        "stray/file.cpp: belongs to no component of DEVELOPING.md's architecture list",
    ]
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, DOCUMENT), "w", encoding="utf-8") as f:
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
        print(f"{len(faults)} includes or files cross {DOCUMENT}'s architecture list")
        return 1
    print(f"every include keeps to {DOCUMENT}'s architecture list")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
