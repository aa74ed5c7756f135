#!/usr/bin/env python3
"""Checks the module's image for arm64 macOS, which nothing runs here, with LLVM's tools.

usage: macos_image_check.py MACOS_BUILD_DIR     checks the bundle that build made; exit 1 and one
                                                line per fault
       macos_image_check.py --self-test MACOS_BUILD_DIR
                                                checks the checker: the toolkit's stand-in of the
                                                same build, read as if it were the module, must
                                                fail on its exports and its file type

The bundle is MACOS_BUILD_DIR/VelmoVodOdEncoder/VelmoVodOdEncoder.plugin. What is checked:
- the bundle: Contents/Info.plist names the image, Contents/MacOS/VelmoVodOdEncoder;
- the image: a 64-bit Mach-O for arm64, a bundle or (where the linker makes no bundle) a dynamic
  library;
- its exports: _EntryPointFunc, and no other symbol that the module's own objects define
  (the build's and snappy's);
- what it imports: each undefined symbol from the system's library or from the toolkit's
  stand-in, sysctl and dispatch_apply_f among them, from the system, never defined in the image;
- the libraries it loads: the system's and the stand-in, by a system path or one relative to the
  image, found through its run paths in the bundle; no snappy, no Linux library, and no path of
  the build machine in any load command;
- the vector kernels: every function of the NEON objects of the block-encoder library is in it.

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

MODULE = "VelmoVodOdEncoder"
ENTRY = "_EntryPointFunc"
SKIP = 77
# Libraries a module may load: the system's, and the window toolkit's stand-in.
SYSTEM_LIBRARY = re.compile(r"^/usr/lib/libSystem\.B\.dylib$")
TOOLKIT_LIBRARY = "libplatform_appkit.dylib"
# Calls that must reach the system's own services, not a stand-in linked in.
SYSTEM_CALLS = ("_sysctl", "_dispatch_apply_f", "_dispatch_get_global_queue")


def tool(name):
    path = shutil.which(name)
    if path is None:
        raise RuntimeError(f"{name} is not installed (scripts/install-deps.sh installs llvm)")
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
    """Every name that the module's own objects define (every target's of the build), and
    snappy's."""
    objects = [o for o in glob.glob(os.path.join(build, "**", "*.o"), recursive=True)
               if ".dir" + os.sep in o]
    objects += glob.glob(os.path.join(build, "..", "deps", "macos-arm64", "lib", "libsnappy.a"))
    if not objects:
        raise RuntimeError(f"no object under {build}")
    return symbols(nm, objects, "--defined-only")


def kernel_functions(nm, build):
    """The functions that the vector kernels' objects of the block-encoder library define."""
    objects = glob.glob(os.path.join(build, "dxtenc", "CMakeFiles", "dxtenc.dir", "neon", "*.o"))
    names = set()
    for obj in objects:
        for line in run(nm, "--defined-only", obj).splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[1] in ("T", "t") and fields[2].startswith("_"):
                names.add(fields[2])
    return objects, names


def check_image(bundle, build, image_name=MODULE, kernels=True):
    """Fault lines for the bundle (or, with image_name, another image in it)."""
    nm, objdump = tool("llvm-nm"), tool("llvm-objdump")
    faults = []
    contents = os.path.join(bundle, "Contents")
    image = os.path.join(contents, "MacOS", MODULE)
    if image_name != MODULE:
        image = os.path.join(contents, "Frameworks", image_name)
    plist_path = os.path.join(contents, "Info.plist")
    if not os.path.isfile(plist_path):
        faults.append(f"{bundle}: no Contents/Info.plist")
    else:
        with open(plist_path, "rb") as f:
            plist = plistlib.load(f)
        if plist.get("CFBundleExecutable") != MODULE:
            faults.append(f"Info.plist: CFBundleExecutable is {plist.get('CFBundleExecutable')!r}, "
                          f"not {MODULE!r}")

    magic, cputype, filetype = header(objdump, image)
    if magic != "MH_MAGIC_64" or cputype != "ARM64":
        faults.append(f"{image}: {magic} {cputype}, not a 64-bit Mach-O for arm64")
    if filetype not in ("BUNDLE", "DYLIB"):
        faults.append(f"{image}: file type {filetype}, not a bundle or a dynamic library")

    exported = symbols(nm, image, "--extern-only", "--defined-only")
    if ENTRY not in exported:
        faults.append(f"{image}: does not export {ENTRY}")
    own = own_symbols(nm, build) - {ENTRY}
    leaked = sorted(exported & own)
    if leaked:
        faults.append(f"{image}: exports {len(leaked)} of the module's own symbols, "
                      f"{', '.join(leaked[:5])}")

    # llvm-nm's Darwin form: "(undefined) external _name (from libSystem)".
    undefined = {}
    for line in run(nm, "--undefined-only", "-m", image).splitlines():
        m = re.search(r"external (\S+)(?: \(from ([^)]+)\))?", line)
        if m:
            undefined[m.group(1)] = m.group(2) or "no library"
    for name, library in sorted(undefined.items()):
        if library not in ("libSystem", os.path.splitext(TOOLKIT_LIBRARY)[0]):
            faults.append(f"{image}: {name} is imported from {library}, neither the system's "
                          f"library nor the toolkit's stand-in")
    defined = symbols(nm, image, "--defined-only")
    for name in SYSTEM_CALLS:
        if name in defined:
            faults.append(f"{image}: defines {name}, which is the system's")
        elif undefined.get(name) != "libSystem":
            faults.append(f"{image}: does not import {name} from the system's library")

    commands = load_commands(objdump, image)
    source_dir = os.path.realpath(os.path.join(build, "..", ".."))
    image_dir = os.path.dirname(image)
    rpaths = [name_of(c) for c in commands if c.get("cmd") == "LC_RPATH"]
    loaded = [name_of(c) for c in commands
              if c.get("cmd") in ("LC_LOAD_DYLIB", "LC_LOAD_WEAK_DYLIB", "LC_REEXPORT_DYLIB")]
    for c in commands:
        text = " ".join(c.values())
        if source_dir in text or build in text or "/build/" in text:
            faults.append(f"{image}: {c.get('cmd')} names a path of the build machine: {text}")
    for path in rpaths:
        if not path.startswith("@loader_path/"):
            faults.append(f"{image}: run path {path} is not relative to the image")
    ident = [name_of(c) for c in commands if c.get("cmd") == "LC_ID_DYLIB"]
    for name in ident:
        if not name.startswith("@rpath/"):
            faults.append(f"{image}: its install name {name} is not under @rpath")
    toolkit_found = False
    for name in loaded:
        if SYSTEM_LIBRARY.match(name):
            continue
        if name == "@rpath/" + TOOLKIT_LIBRARY:
            found = [p for p in rpaths if os.path.isfile(os.path.join(
                p.replace("@loader_path", image_dir, 1), TOOLKIT_LIBRARY))]
            if found:
                toolkit_found = True
            else:
                faults.append(f"{image}: loads {name}, which no run path finds in the bundle")
            continue
        faults.append(f"{image}: loads {name}, neither the system's library nor the toolkit's "
                      f"stand-in")
    if image_name == MODULE and not toolkit_found:
        faults.append(f"{image}: does not load the toolkit's stand-in through its run paths")

    if kernels:
        objects, functions = kernel_functions(nm, build)
        if not functions:
            faults.append(f"{build}: no function in the vector kernels' objects "
                          f"({len(objects)} objects)")
        missing = sorted(functions - defined)
        if missing:
            faults.append(f"{image}: {len(missing)} of the {len(functions)} vector kernels' "
                          f"functions are not in it, {', '.join(missing[:5])}")
    return faults


def self_test(bundle, build):
    """The stand-in is a dynamic library that exports its whole interface and no entry point."""
    faults = check_image(bundle, build, image_name=TOOLKIT_LIBRARY, kernels=False)
    expected = [f"does not export {ENTRY}", "of the module's own symbols"]
    missed = [e for e in expected if not any(e in f for f in faults)]
    for e in missed:
        print(f"the checker did not find in the toolkit's stand-in: '{e}'")
    return 1 if missed else 0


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
        faults = check_image(bundle, build)
    except RuntimeError as e:
        print(f"FAIL: {e}")
        return 1
    for f in faults:
        print(f)
    if faults:
        return 1
    print(f"{bundle}: the image passed every check")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
