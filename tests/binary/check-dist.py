#!/usr/bin/env python3
"""The release package as someone downloading it meets it: tools/dist.py run on the built
DLL and a small tree of its own (the real LICENSE and THIRD-PARTY-NOTICES, a user guide
that shows pictures in every way Markdown has), then the zip read back.

Usage: check-dist.py --dist tools/dist.py --dll quelmar.dll --version X.Y.Z --root TOP
                     --work DIR
WORK is replaced; it is removed again when every check passes.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"check-dist: FAILED: {what}", file=sys.stderr)
    return condition


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


# A picture in every way the guide may show one, twice over for one of them, beside
# what must not be taken: a picture in a code example, one on the web, one not linked.
GUIDE = """# Quelmar

![The panel](panel.png)

![K-20][k20]

<img src="shots/clip counter.png" alt="The clip counters" width="300">

![Again](panel.png "the same picture once more")

![On the web](https://example.invalid/banner.png)

```
![an example, not a picture](example.png)
```

Type `![neither](inline-code.png)` to show a picture.

[k20]: shots/k%2020.png "K-20"
"""
PICTURES = {
    "docs/panel.png": b"\x89PNG panel",
    "docs/shots/k 20.png": b"\x89PNG k-20",
    "docs/shots/clip counter.png": b"\x89PNG clips",
}
UNLINKED = {"docs/unlinked.png": b"\x89PNG unlinked", "docs/example.png": b"\x89PNG example",
            "docs/inline-code.png": b"\x89PNG inline"}


def make_tree(top, real_root, guide=GUIDE, pictures=PICTURES):
    shutil.rmtree(top, ignore_errors=True)
    for name in ("LICENSE", "THIRD-PARTY-NOTICES"):
        write(os.path.join(top, name), read(os.path.join(real_root, name)))
    if guide is not None:
        write(os.path.join(top, "docs/user-guide.md"), guide)
    for path, data in {**pictures, **UNLINKED}.items():
        write(os.path.join(top, path), data)


def run_dist(args, root, out):
    return subprocess.run([sys.executable, args.dist, "--version", args.version, "--dll",
                           args.dll, "--out", out, "--root", root],
                          capture_output=True, text=True)


def check_package(args, root, out):
    result = run_dist(args, root, out)
    if not check(result.returncode == 0, f"dist.py ended with {result.returncode}: "
                 f"{result.stderr.strip()}"):
        return None
    name = f"quelmar-{args.version}-win32.zip"
    package = os.path.join(out, name)
    check(sorted(os.listdir(out)) == [name, name + ".sha256"],
          f"the output folder holds the zip and its sum only: {sorted(os.listdir(out))}")

    # The sum checks as a user would check the download, from the folder it is in.
    verify = subprocess.run(["sha256sum", "-c", name + ".sha256"], cwd=out,
                            capture_output=True, text=True)
    check(verify.returncode == 0 and verify.stdout.strip() == f"{name}: OK",
          f"sha256sum -c: {verify.stdout.strip()} {verify.stderr.strip()}")
    check(read(package + ".sha256").decode() ==
          f"{hashlib.sha256(read(package)).hexdigest()}  {name}\n",
          "the sum file is the zip's SHA-256 in sha256sum's format")

    top = f"quelmar-{args.version}/"
    expected = [
        (top + "quelmar.dll", read(args.dll)),
        (top + "LICENSE.txt", read(os.path.join(args.root, "LICENSE"))),
        (top + "THIRD-PARTY-NOTICES.txt", read(os.path.join(args.root, "THIRD-PARTY-NOTICES"))),
        (top + "docs/user-guide.md", GUIDE.encode()),
    ] + sorted((top + path, data) for path, data in PICTURES.items())
    with zipfile.ZipFile(package) as z:
        check(z.testzip() is None, "every entry's CRC is right")
        names = z.namelist()
        check(names == [n for n, _ in expected],
              f"the zip holds, in this order, {[n for n, _ in expected]}; it holds {names}")
        for entry, data in expected:
            if entry in names:
                check(z.read(entry) == data, f"{entry} is the file it was made from")
        for info in z.infolist():
            check(info.compress_type == zipfile.ZIP_DEFLATED, f"{info.filename} is deflated")
            check((info.external_attr >> 16) & 0o777 == 0o644,
                  f"{info.filename} unpacks readable by all")
    return read(package)


# (what is wrong, the guide, its pictures, a word the error must name)
BROKEN = [
    ("no guide", None, PICTURES, "docs/user-guide.md"),
    ("a picture that is not there", GUIDE + "\n![Gone](shots/gone.png)\n", PICTURES, "gone.png"),
    ("a picture outside the tree", GUIDE + "\n![Out](../../outside.png)\n", PICTURES,
     "outside the tree"),
    ("a picture the build makes", GUIDE + "\n![Demo](../build/demo.png)\n",
     {**PICTURES, "build/demo.png": b"\x89PNG demo"}, "build"),
    ("a reference never defined", GUIDE + "\n![K-14][k14]\n", PICTURES, "k14"),
]


def main():
    parser = argparse.ArgumentParser()
    for name in ("dist", "dll", "version", "root", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    work = os.path.realpath(args.work)
    shutil.rmtree(work, ignore_errors=True)

    tree = os.path.join(work, "tree")
    make_tree(tree, args.root)
    first = check_package(args, tree, os.path.join(work, "first"))
    # The same files make the same bytes.
    second = check_package(args, tree, os.path.join(work, "second"))
    check(first is not None and first == second, "two runs on the same files give the same zip")

    for what, guide, pictures, named in BROKEN:
        broken = os.path.join(work, "broken")
        make_tree(broken, args.root, guide, pictures)
        out = os.path.join(work, "broken-out")
        result = run_dist(args, broken, out)
        check(result.returncode == 1, f"{what}: dist.py ends with 1, not {result.returncode}")
        check(named in result.stderr, f"{what}: the error names {named}: {result.stderr.strip()}")
        left = os.listdir(out) if os.path.isdir(out) else []
        check(left == [], f"{what}: nothing is written, not {left}")
        shutil.rmtree(out, ignore_errors=True)

    if failures:
        print(f"check-dist: {len(failures)} checks failed; {work} is kept", file=sys.stderr)
        return 1
    shutil.rmtree(work)
    print(f"check-dist: the package of {args.version} holds the DLL, the licence, the notices, "
          "the guide and its pictures, and its sum checks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
