#!/usr/bin/env python3
"""Runs clang-tidy (.clang-tidy at the top) over our own translation units.

The units come from the configured presets' compile_commands.json: every unit of the
native build, and the units only the 32-bit Windows build compiles (the panel, the DLL's
entry point, the reference host, the Windows benchmarks). Those are MinGW g++ commands;
clang checks them as the same i686 MinGW target, with MinGW's own C++ library headers.
The tests are left out: with gtest in every one, they alone take twice as long as this.

Usage: tools/lint.py [-j JOBS] [FILE...]   (FILE: only these units, paths from the top)
Exit status 0 when clang-tidy found nothing, 1 otherwise.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
# Our own code; everything else (the tests, build/, system headers) is not checked.
FOLDERS = ["analyzer", "benchmarks", "host", "measure", "plugin", "settings", "tools", "ui"]
MINGW_TARGET = "i686-w64-mingw32"
# Options of MinGW g++ that clang does not know; they change code generation only.
GCC_ONLY = {"-mincoming-stack-boundary=2"}
# Debian's clang-tidy 14, the version .clang-tidy is written for.
CLANG_TIDY = os.environ.get("CLANG_TIDY", "clang-tidy-14")


def ours(path):
    rel = os.path.relpath(path, ROOT)
    return rel.split(os.sep, 1)[0] in FOLDERS and rel.endswith((".c", ".cpp"))


def load(preset):
    path = os.path.join(ROOT, "build", preset, "compile_commands.json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def cxx_headers(compiler):
    """The C++ library's include folders that the cross compiler itself searches."""
    out = subprocess.run([compiler, "-E", "-v", "-x", "c++", os.devnull],
                         capture_output=True, text=True, check=True).stderr
    listed = re.search(r"#include <\.\.\.> search starts here:\n(.*?)End of search list",
                       out, re.S)
    return [d.strip() for d in listed.group(1).splitlines() if "/include/c++" in d]


def as_clang(entry, headers):
    """A MinGW g++ command rewritten for clang on the same target."""
    args = arguments(entry)
    clang = "clang" if entry["file"].endswith(".c") else "clang++"
    rest = [a for a in args[1:] if a not in GCC_ONLY]
    extra = [f"--target={MINGW_TARGET}", f"--sysroot=/usr/{MINGW_TARGET}"]
    for d in headers if clang == "clang++" else []:
        extra += ["-isystem", d]
    return {"directory": entry["directory"], "file": entry["file"],
            "arguments": [clang] + extra + rest}


def units():
    """One compile command per unit: native where it builds natively, else win32's."""
    chosen = {}
    for entry in load("native"):
        f = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        # The sanitized test builds compile the same sources again; one plain build is enough.
        if ours(f) and (f not in chosen or "-fsanitize" in " ".join(arguments(chosen[f]))):
            chosen[f] = dict(entry, file=f)
    headers = None
    for entry in load("win32"):
        f = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if ours(f) and f not in chosen:
            if headers is None:
                headers = cxx_headers(arguments(entry)[0])
            chosen[f] = as_clang(dict(entry, file=f), headers)
    return chosen


def tidy(database, path):
    header_filter = "^" + re.escape(ROOT) + "/(" + "|".join(FOLDERS) + ")/"
    run = subprocess.run([CLANG_TIDY, "-p", database, "--quiet",
                          "--header-filter=" + header_filter, path],
                         capture_output=True, text=True)
    return path, run.returncode, run.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()

    chosen = units()
    if options.files:
        wanted = {os.path.realpath(os.path.join(ROOT, f)) for f in options.files}
        missing = wanted - chosen.keys()
        if missing:
            sys.exit("lint: not a unit of ours: " + ", ".join(sorted(missing)))
        chosen = {f: e for f, e in chosen.items() if f in wanted}
    database = os.path.join(ROOT, "build", "lint")
    os.makedirs(database, exist_ok=True)
    with open(os.path.join(database, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(list(chosen.values()), f, indent=1)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for path, code, out in pool.map(lambda p: tidy(database, p), sorted(chosen)):
            if code != 0:
                failed.append(os.path.relpath(path, ROOT))
                sys.stdout.write(out if out.strip() else f"{path}: clang-tidy failed ({code})\n")
    if failed:
        print(f"lint: findings in {len(failed)} of {len(chosen)} units: {' '.join(failed)}")
        return 1
    print(f"lint: {len(chosen)} units, no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
