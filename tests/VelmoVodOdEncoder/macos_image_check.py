#!/usr/bin/env python3
"""Checks the module's bundle for arm64 macOS, which nothing runs here, with LLVM's tools.

usage: macos_image_check.py MACOS_BUILD_DIR     checks the bundle that build made; exit 1 and one
                                                line per fault
       macos_image_check.py --self-test MACOS_BUILD_DIR
                                                checks the checker: copies of that bundle, each
                                                with one fault put in, must fail on that fault

The bundle is MACOS_BUILD_DIR/VelmoVodOdEncoder/VelmoVodOdEncoder.plugin. What is checked:
- the bundle: Contents/Info.plist names the image, Contents/MacOS/VelmoVodOdEncoder;
- the image: a 64-bit Mach-O for arm64, a bundle or (where the linker makes no bundle) a dynamic
  library;
- the exports of every Mach-O file in the bundle, each its own interface alone: the image's
  _EntryPointFunc and nothing else; any other's, only names that the build's own objects define,
  never the C++ runtime's, the compiler's builtins or snappy's;
- one C++ runtime in the process: no Mach-O file in the bundle but the image holds one (known by
  __cxa_throw or __gxx_personality_v0 in its symbol table, or by libc++abi's own messages, which
  stripping keeps), and the image does;
- what the image imports: each undefined symbol from the system's library, sysctl and
  dispatch_apply_f among them, which the image does not define;
- the libraries it loads: the system's library alone, with no run path; no path of the build
  machine in any load command of any Mach-O file;
- no path of the build machine anywhere in the bytes of any file of the bundle: neither the
  source folder's, nor the build folder's, nor that of the toolchain's folder (build/deps), as the
  debug map names the objects an image was linked from;
- the vector kernels: every function of the NEON objects of the block-encoder library went into
  the image, as the link map the build writes beside the bundle says (the image keeps no local
  symbol to show it).

With no image there: in CI (CI set in the environment) a fault; elsewhere the check is skipped
(exit 77), since the macos-arm64 configuration (scripts/test.sh macos-arm64) has not been built.
"""
import glob
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile

MODULE = "VelmoVodOdEncoder"
ENTRY = "_EntryPointFunc"
SKIP = 77
# The one library a module may load: the system's.
SYSTEM_LIBRARY = re.compile(r"^/usr/lib/libSystem\.B\.dylib$")
# Calls that must reach the system's own services, not a stand-in linked in.
SYSTEM_CALLS = ("_sysctl", "_dispatch_apply_f", "_dispatch_get_global_queue")
# Signs of a copy of the C++ runtime in an image: the functions that throw and unwind through
# C++ frames, where its symbol table still names them; and a message that libc++abi's
# std::terminate writes, which every copy able to throw carries and no stripping removes.
RUNTIME_SYMBOLS = ("___cxa_throw", "___gxx_personality_v0")
RUNTIME_MESSAGE = b"terminate_handler unexpectedly returned"
# The first bytes of a Mach-O file, thin (32 or 64 bits, either byte order) or universal.
MACHO_MAGICS = (b"\xcf\xfa\xed\xfe", b"\xce\xfa\xed\xfe", b"\xfe\xed\xfa\xcf", b"\xfe\xed\xfa\xce",
                b"\xca\xfe\xba\xbe", b"\xbe\xba\xfe\xca")


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        raise RuntimeError(f"{name} is not installed (scripts/install-deps.sh installs {package})")
    return path


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed: {done.stderr.strip()}")
    return done.stdout


def symbols(nm, paths, *options):
    """The names llvm-nm lists for the file or files with the options (each line's last field)."""
    if isinstance(paths, str):
        paths = [paths]
    names = set()
    for line in run(nm, *options, *paths).splitlines():
        fields = line.split()
        if fields and not line.endswith(":"):
            names.add(fields[-1])
    return names


def load_commands(objdump, path):
    """The load commands of a Mach-O file: a list of dicts of their fields."""
    commands = []
    for line in run(objdump, "--macho", "--private-headers", "--non-verbose", path).splitlines():
        line = line.strip()
        if line.startswith("Load command"):
            commands.append({})
        elif commands:
            key, _, value = line.partition(" ")
            commands[-1].setdefault(key, value.strip())
    return commands


def header(objdump, path):
    """(magic, cputype, filetype) of the Mach header, as llvm-objdump names them."""
    lines = run(objdump, "--macho", "--private-header", path).splitlines()
    for i, line in enumerate(lines):
        if line.split()[:3] == ["magic", "cputype", "cpusubtype"]:
            fields = lines[i + 1].split()
            return fields[0], fields[1], fields[4]
    raise RuntimeError(f"{path}: no Mach header")


def name_of(command):
    """The path a library or run-path command names, without its '(offset N)'."""
    value = command.get("name") or command.get("path") or ""
    return re.sub(r"\s*\(offset \d+\)$", "", value)


def own_symbols(nm, build):
    """Every name that the module's own objects define (every target's of the build)."""
    objects = [o for o in glob.glob(os.path.join(build, "**", "*.o"), recursive=True)
               if ".dir" + os.sep in o]
    if not objects:
        raise RuntimeError(f"no object under {build}")
    return symbols(nm, objects, "--defined-only")


def kernel_functions(nm, build):
    """(object file name, function) of every function the vector kernels' objects of the
    block-encoder library define."""
    objects = glob.glob(os.path.join(build, "dxtenc", "CMakeFiles", "dxtenc.dir", "neon", "*.o"))
    functions = set()
    for obj in objects:
        for line in run(nm, "--defined-only", obj).splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[1] in ("T", "t") and fields[2].startswith("_"):
                functions.add((os.path.basename(obj), fields[2]))
    return objects, functions


def link_map(path):
    """{(object file name, symbol)} of the symbols a linker's map says it put in the image; an
    archive's member is named alone, a file by its path."""
    objects, placed, part = {}, set(), None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# "):
                if line.endswith(":"):  # a part's title, not its columns' names
                    part = line[2:-1]
                continue
            m = re.match(r"^\[\s*(\d+)\] (.*)$", line)
            if part == "Object files" and m:
                objects[m.group(1)] = os.path.basename(m.group(2).strip())
                continue
            m = re.match(r"^0x[0-9A-Fa-f]+\s+0x[0-9A-Fa-f]+\s+\[\s*(\d+)\] (\S+)$", line)
            if part == "Symbols" and m:
                placed.add((objects.get(m.group(1), ""), m.group(2)))
    return placed


def macho_files(bundle):
    """Every Mach-O file in the bundle, by its first bytes, whatever its name or place."""
    found = []
    for folder, _, names in os.walk(bundle):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if f.read(4) in MACHO_MAGICS:
                        found.append(path)
    return sorted(found)


def machine_paths(build):
    """(what, path) of the folders of the build machine: the source folder, the build folder and
    the toolchain's (build/deps, which may lead elsewhere), as written and as resolved."""
    source = os.path.join(build, "..", "..")
    deps = os.path.join(source, "build", "deps")
    paths = []
    for what, folder in (("the build folder", build), ("the source folder", source),
                         ("the toolchain's folder", deps)):
        for path in (os.path.abspath(folder), os.path.realpath(folder)):
            if (what, path) not in paths:
                paths.append((what, path))
    return paths


def check_paths(bundle, build):
    """Fault lines for each file of the bundle that holds a path of the build machine."""
    faults = []
    paths = machine_paths(build)
    for folder, _, names in os.walk(bundle):
        for name in sorted(names):
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            for what in dict.fromkeys(w for w, p in paths if os.fsencode(p) in data):
                faults.append(f"{path}: holds the path of {what}")
    return faults


def check_image(image, nm, objdump, own, is_module):
    """Fault lines for one Mach-O file of the bundle, and whether it holds a C++ runtime."""
    faults = []
    exported = symbols(nm, image, "--extern-only", "--defined-only")
    if is_module:
        if ENTRY not in exported:
            faults.append(f"{image}: does not export {ENTRY}")
        extra = sorted(exported - {ENTRY})
        if extra:
            faults.append(f"{image}: exports {len(extra)} symbols besides {ENTRY}, "
                          f"{', '.join(extra[:5])}")
    else:
        foreign = sorted(exported - own)
        if foreign:
            faults.append(f"{image}: exports {len(foreign)} symbols that no object of the build "
                          f"defines (the C++ runtime's, the compiler's builtins, snappy's), "
                          f"{', '.join(foreign[:5])}")

    defined = symbols(nm, image, "--defined-only")
    with open(image, "rb") as f:
        message = RUNTIME_MESSAGE in f.read()
    runtime = [s for s in RUNTIME_SYMBOLS if s in defined]
    if message and not runtime:
        runtime = [f"libc++abi's message '{RUNTIME_MESSAGE.decode()}'"]

    commands = load_commands(objdump, image)
    for c in commands:
        text = " ".join(c.values())
        if "/build/" in text:
            faults.append(f"{image}: {c.get('cmd')} names a path of the build machine: {text}")
    for c in commands:
        if c.get("cmd") == "LC_ID_DYLIB" and not name_of(c).startswith("@rpath/"):
            faults.append(f"{image}: its install name {name_of(c)} is not under @rpath")
    return faults, runtime, defined, commands


def check_bundle(bundle, build, kernels=True):
    """Fault lines for the bundle."""
    nm, objdump = tool("llvm-nm", "llvm"), tool("llvm-objdump", "llvm")
    faults = []
    contents = os.path.join(bundle, "Contents")
    module = os.path.join(contents, "MacOS", MODULE)
    plist_path = os.path.join(contents, "Info.plist")
    if not os.path.isfile(plist_path):
        faults.append(f"{bundle}: no Contents/Info.plist")
    else:
        with open(plist_path, "rb") as f:
            plist = plistlib.load(f)
        if plist.get("CFBundleExecutable") != MODULE:
            faults.append(f"Info.plist: CFBundleExecutable is {plist.get('CFBundleExecutable')!r}, "
                          f"not {MODULE!r}")

    magic, cputype, filetype = header(objdump, module)
    if magic != "MH_MAGIC_64" or cputype != "ARM64":
        faults.append(f"{module}: {magic} {cputype}, not a 64-bit Mach-O for arm64")
    if filetype not in ("BUNDLE", "DYLIB"):
        faults.append(f"{module}: file type {filetype}, not a bundle or a dynamic library")

    own = own_symbols(nm, build)
    runtimes = {}
    for image in macho_files(bundle):
        image_faults, runtime, defined, commands = check_image(image, nm, objdump, own,
                                                               image == module)
        faults += image_faults
        if runtime:
            runtimes[image] = runtime
        if image == module:
            module_defined, module_commands = defined, commands
    for image, signs in sorted(runtimes.items()):
        if image != module:
            faults.append(f"{image}: holds a C++ runtime of its own ({', '.join(signs)}), which "
                          f"only the module's image may")
    if len(runtimes) > 1:
        faults.append(f"{len(runtimes)} images hold a C++ runtime, one process meets them all: "
                      f"{', '.join(sorted(runtimes))}")
    if module not in runtimes:
        faults.append(f"{module}: holds no C++ runtime that the checker knows, by "
                      f"{', '.join(RUNTIME_SYMBOLS)} or libc++abi's message")

    # llvm-nm's Darwin form: "(undefined) external _name (from libSystem)".
    undefined = {}
    for line in run(nm, "--undefined-only", "-m", module).splitlines():
        m = re.search(r"external (\S+)(?: \(from ([^)]+)\))?", line)
        if m:
            undefined[m.group(1)] = m.group(2) or "no library"
    for name, library in sorted(undefined.items()):
        if library != "libSystem":
            faults.append(f"{module}: {name} is imported from {library}, not the system's library")

    map_path = os.path.join(build, MODULE, MODULE + ".map")
    placed = link_map(map_path) if os.path.isfile(map_path) else None
    if placed is None:
        faults.append(f"{map_path}: no link map of the image, which the build writes")
        placed = set()
    # What the link took from an object, not from the system's stubs (.tbd).
    linked = {name for obj, name in placed if obj.endswith(".o")}
    for name in SYSTEM_CALLS:
        if name in module_defined or name in linked:
            faults.append(f"{module}: defines {name}, which is the system's")
        elif undefined.get(name) != "libSystem":
            faults.append(f"{module}: does not import {name} from the system's library")

    for c in module_commands:
        if c.get("cmd") == "LC_RPATH":
            faults.append(f"{module}: has the run path {name_of(c)}, though it loads nothing of "
                          f"the bundle's")
        if c.get("cmd") in ("LC_LOAD_DYLIB", "LC_LOAD_WEAK_DYLIB", "LC_REEXPORT_DYLIB") and not \
                SYSTEM_LIBRARY.match(name_of(c)):
            faults.append(f"{module}: loads {name_of(c)}, not the system's library")

    faults += check_paths(bundle, build)

    if kernels:
        objects, functions = kernel_functions(nm, build)
        if not functions:
            faults.append(f"{build}: no function in the vector kernels' objects "
                          f"({len(objects)} objects)")
        missing = sorted(name for obj, name in functions - placed)
        if missing:
            faults.append(f"{module}: {len(missing)} of the {len(functions)} vector kernels' "
                          f"functions did not go into it (its link map), {', '.join(missing[:5])}")
    return faults


def runtime_library(scratch):
    """A dynamic library as a linker makes one of a library and a static C++ runtime when it
    exports every global name: the entry point's, the runtime's, operator new and a builtin of the
    compiler's."""
    names = [ENTRY, "___cxa_throw", "___gxx_personality_v0", "__Znwm", "___absvdi2"]
    source = os.path.join(scratch, "runtime.s")
    with open(source, "w") as f:
        f.write(".text\n" + "".join(f".globl {n}\n{n}:\n  ret\n" for n in names))
    obj, library = os.path.join(scratch, "runtime.o"), os.path.join(scratch, "libruntime.dylib")
    run(tool("llvm-mc", "llvm"), "-triple", "arm64-apple-macos13.0", "-filetype=obj", "-o", obj,
        source)
    run(tool("ld64.lld-16", "lld-16"), "-dylib", "-arch", "arm64", "-platform_version", "macos",
        "13.0", "13.0", "-install_name", "@rpath/libruntime.dylib", "-o", library, obj)
    return library


def self_test(bundle, build):
    """Each case copies the bundle and puts one fault in, which the checker must name: every
    string of one of its expected lines in one fault line."""
    source = os.path.realpath(os.path.join(build, "..", ".."))
    with tempfile.TemporaryDirectory() as scratch:
        library = runtime_library(scratch)

        def put(contents, where, data):
            os.makedirs(os.path.dirname(os.path.join(contents, where)), exist_ok=True)
            with open(os.path.join(contents, where), "ab") as f:
                f.write(data)

        def copy(src, where):
            def make(contents):
                os.makedirs(os.path.dirname(os.path.join(contents, where)), exist_ok=True)
                shutil.copyfile(src, os.path.join(contents, where))
            return make

        image = os.path.join(bundle, "Contents", "MacOS", MODULE)
        debug_map = os.fsencode(os.path.join(build, "dxtenc", "CMakeFiles", "dxtenc.dir", "x.o"))
        cases = [
            ("the module's image again, a second copy of its C++ runtime",
             copy(image, "Frameworks/libsecond.dylib"),
             [("Frameworks/libsecond.dylib: holds a C++ runtime", "libc++abi's message"),
              ("2 images hold a C++ runtime",)]),
            ("a library that exports the C++ runtime and the compiler's builtins",
             copy(library, "Frameworks/libruntime.dylib"),
             [("libruntime.dylib: exports 4 symbols that no object", "___absvdi2", "__Znwm"),
              ("libruntime.dylib: holds a C++ runtime", "___cxa_throw")]),
            ("an image that exports more than the entry point",
             copy(library, "MacOS/" + MODULE),
             [(f"MacOS/{MODULE}: exports 4 symbols besides {ENTRY}", "___cxa_throw", "__Znwm")]),
            ("the source folder's path in a file that is no image",
             lambda contents: put(contents, "Resources/notes.txt",
                                  os.fsencode(source + "/VelmoVodOdEncoder/Info.plist.in\n")),
             [("Resources/notes.txt: holds the path of the source folder",)]),
            ("an object's path in the build folder, as a debug map names it, in the image",
             lambda contents: put(contents, "MacOS/" + MODULE, debug_map + b"\0"),
             [(f"MacOS/{MODULE}: holds the path of the build folder",)]),
        ]
        missed = 0
        for i, (what, make, expected) in enumerate(cases):
            copied = os.path.join(scratch, str(i), os.path.basename(bundle))
            shutil.copytree(bundle, copied, symlinks=True)
            make(os.path.join(copied, "Contents"))
            faults = check_bundle(copied, build, kernels=False)
            for strings in expected:
                if not any(all(s in f for s in strings) for f in faults):
                    missed += 1
                    print(f"the checker did not find {' ... '.join(strings)!r} in a bundle with "
                          f"{what}; it found:\n  " + "\n  ".join(faults))
    if missed:
        return 1
    print(f"the checker found the fault of each of the {len(cases)} bundles made faulty")
    return 0


def main(argv):
    testing = len(argv) == 3 and argv[1] == "--self-test"
    if not (len(argv) == 2 or testing):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    build = os.path.realpath(argv[-1])
    bundle = os.path.join(build, MODULE, MODULE + ".plugin")
    if not os.path.isfile(os.path.join(bundle, "Contents", "MacOS", MODULE)):
        what = f"no image at {bundle}: scripts/test.sh macos-arm64 builds it"
        if os.environ.get("CI"):
            print(f"FAIL: {what}")
            return 1
        print(f"SKIP: {what}")
        return SKIP
    try:
        if testing:
            return self_test(bundle, build)
        faults = check_bundle(bundle, build)
    except RuntimeError as e:
        print(f"FAIL: {e}")
        return 1
    for f in faults:
        print(f)
    if faults:
        return 1
    print(f"{bundle}: the bundle passed every check")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
