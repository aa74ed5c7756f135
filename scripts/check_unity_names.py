#!/usr/bin/env python3
"""The test programs are built as unity builds: the source files of one program are compiled
together, a few to a translation unit, so that GoogleTest's headers and templates are compiled
once per group rather than once per file. What a file declares at namespace scope (in its
anonymous namespace too), the names it brings in with `using`, and its macros are then visible to
the files after it. A second definition of the same name fails to compile, but a second overload
may not: a call can quietly resolve to the other file's function. This check lists every such name
declared by two source files of one program, whatever the grouping.

Usage: check_unity_names.py LIST     (LIST: lines "program<TAB>source<TAB>source...", from CMake)
       check_unity_names.py --self-test
"""
import os
import re
import sys
import tempfile

# Declarations at the start of a line, that is at namespace scope in these sources (members and
# locals are indented). Group `name` is the declared name; group `entity`, where there is one,
# what a using-declaration or an alias brings in: the same entity brought in by several files is
# one declaration, not a clash.
_PATTERNS = [
    # Functions and function templates' heads: `type name(`, the type on the same line.
    re.compile(r"^(?!using\b|namespace\b|TEST|INSTANTIATE|#)(?:[\w:<>,*&\s]+?)[\s*&](?P<name>\w+)\s*\("),
    # Types.
    re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(?P<name>\w+)\b(?!\s*;)"),
    # Variables and constants with an initialiser or a brace list.
    re.compile(r"^(?!using\b|return\b|#)(?:static\s+|inline\s+|constexpr\s+|const\s+)+[\w:<>,\s*&]+?[\s*&](?P<name>\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|\{)"),
    # using-declarations and aliases.
    re.compile(r"^using\s+(?:typename\s+)?(?P<entity>[\w:]+::(?P<name>\w+))\s*;"),
    re.compile(r"^using\s+(?P<name>\w+)\s*=\s*(?P<entity>[^;]+);"),
    # Macros.
    re.compile(r"^#\s*define\s+(?P<name>\w+)"),
    # Other variables, and a function whose type is on the line before.
    re.compile(r"^(?!using\b|namespace\b|template\b|typedef\b|struct\b|class\b|enum\b|union\b|extern\b|#|TEST|INSTANTIATE)"
               r"[\w:<>,\s*&]+?[\s*&](?P<name>\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|\{|;)"),
    re.compile(r"^(?P<name>[a-z_]\w*)\s*\("),
]

_IGNORED = {"main", "static_assert"}


def declared_names(text):
    """{name: what it names} for the names a source file declares at namespace scope: what a
    using-declaration or an alias brings in, None for a declaration of the file's own."""
    names = {}
    depth = 0
    for line in text.splitlines():
        stripped = line.split("//", 1)[0]
        # Namespace bodies are written without indentation, so what starts a line is at namespace
        # scope, unless the line continues an open parenthesis (a call's or a head's arguments).
        if depth == 0 and stripped[:1] not in ("", " ", "\t", "}"):
            for pattern in _PATTERNS:
                m = pattern.match(stripped)
                if not m:
                    continue
                name, entity = m.group("name"), m.groupdict().get("entity")
                if entity is not None:
                    entity = " ".join(entity.split())
                if name not in _IGNORED:
                    names[name] = None if name in names and names[name] != entity else entity
                break
        depth += stripped.count("(") - stripped.count(")")
    return names


def clashes(programs):
    """{program: {name: [files]}} for names declared in more than one file of a program."""
    found = {}
    for program, sources in programs.items():
        by_name = {}
        for source in sources:
            with open(source, encoding="utf-8") as f:
                for name, entity in declared_names(f.read()).items():
                    by_name.setdefault(name, []).append((source, entity))
        shared = {n: [f for f, _ in decls] for n, decls in by_name.items()
                  if len(decls) > 1 and (None in {e for _, e in decls} or len({e for _, e in decls}) > 1)}
        if shared:
            found[program] = shared
    return found


def read_list(path):
    programs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 2:
                programs.setdefault(fields[0], []).extend(
                    s for s in fields[1:] if s.endswith((".cpp", ".cc", ".cxx")))
    return programs


def report(found, root):
    for program in sorted(found):
        for name in sorted(found[program]):
            files = ", ".join(os.path.relpath(f, root) for f in found[program][name])
            print(f"{program}: `{name}` is declared by {files}")


def self_test():
    with tempfile.TemporaryDirectory() as d:
        def write(name, text):
            path = os.path.join(d, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return path
        a = write("a.cpp", "namespace {\nusing blocktest::bytes;\nusing blocktest::Block;\nusing Bytes = std::vector<uint8_t>;\nstd::array<uint8_t, 8> fit(int x) {\n"
                           "  int local = 0;\n  return {};\n}\nconstexpr uint32_t kW = 64, kH = 48;\n"
                           "struct Case {\n  int v;\n};\n#define ONLY_A 1\nTEST(A, B) {}\n}  // namespace\n")
        b = write("b.cpp", "namespace {\nstd::array<uint8_t, 16> bytes(std::initializer_list<int> v) {\n"
                           "  return {};\n}\nconst VRational kW = {1, 2};\nstruct Case {\n  int w;\n};\n"
                           "void helper(const Thing& t,\n            int local) {}\nTEST(A, C) {}\nint calls = 0;\n"
                           "std::vector<uint8_t>\nmake_picture(int w) {\n  return {};\n}\n}\n")
        c = write("c.cpp", "namespace {\nint fit(int x) { return x; }\nusing Other = int;\nint calls;\n"
                           "int make_picture(int w, int h);\n"
                           "using blocktest::Block;\nusing Bytes = std::vector<uint8_t>;\n}\n")
        d_ = write("d.cpp", "namespace {\nusing Bytes = std::string;\n}\n")
        found = clashes({"p": [a, b], "q": [a, c], "r": [b, c], "s": [c, d_]})
        want = {"p": {"bytes", "kW", "Case"}, "q": {"fit"}, "r": {"calls", "make_picture"}, "s": {"Bytes"}}
        got = {p: set(n) for p, n in found.items()}
        if got != want:
            print(f"self-test: found {got}, want {want}")
            return 1
        names = declared_names(open(b, encoding="utf-8").read())
        for absent in ("local", "v", "w"):
            if absent in names:
                print(f"self-test: `{absent}` is not at namespace scope")
                return 1
    print("self-test passed")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = clashes(read_list(argv[1]))
    if found:
        files = [f for shared in found.values() for fs in shared.values() for f in fs]
        report(found, os.path.commonpath([os.path.dirname(f) for f in files]))
        print("rename one of each, or share one definition through a header")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
