#!/usr/bin/env python3
"""Writes the release package: quelmar-<version>-win32.zip and its SHA-256 sum beside it.

The zip holds one folder, quelmar-<version>/, with the DLL, the licence, the third-party
notices of what is linked into the DLL, the user guide (docs/user-guide.md) and every
picture the guide shows, at the same places relative to the guide so that its links
still work once unpacked. A guide that is missing, or that shows a picture that is not
in the tree, is an error: the package is not written.

The entries come in a fixed order with the files' own times and fixed permissions, so
the same files make the same zip. The sum is in sha256sum's format: `sha256sum -c
quelmar-<version>-win32.zip.sha256` in the output folder checks the download.

Usage: tools/dist.py --version X.Y.Z --dll quelmar.dll --out DIR [--root DIR]
Exit status 0 when the package is written, 1 otherwise.
"""
import argparse
import hashlib
import os
import re
import sys
import urllib.parse
import zipfile

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
GUIDE = "docs/user-guide.md"
# (path in the tree, name in the package); .txt so that a double click opens them.
TEXTS = [("LICENSE", "LICENSE.txt"), ("THIRD-PARTY-NOTICES", "THIRD-PARTY-NOTICES.txt")]

# ![alt](target "title"), ![alt][label] with [label]: target, and <img src="target">.
INLINE_IMAGE = re.compile(r"!\[[^\]]*\]\(\s*(<[^>]*>|[^)\s]+)[^)]*\)")
REFERENCE_IMAGE = re.compile(r"!\[([^\]]*)\]\[([^\]]*)\]")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[([^\]]+)\]:\s*(<[^>]*>|\S+)", re.MULTILINE)
HTML_IMAGE = re.compile(r"<img\b[^>]*?\bsrc\s*=\s*(\"[^\"]*\"|'[^']*'|[^\s>]+)", re.IGNORECASE)
FENCE = re.compile(r"^ {0,3}(```|~~~).*?^ {0,3}\1[^\n]*$", re.MULTILINE | re.DOTALL)
CODE_SPAN = re.compile(r"(`+)(?!`).*?(?<!`)\1(?!`)", re.DOTALL)


class DistError(Exception):
    pass


def without_code(markdown):
    """The text with fenced blocks and code spans blanked out: examples show no picture."""
    blank = lambda m: re.sub(r"[^\n]", " ", m.group(0))
    return CODE_SPAN.sub(blank, FENCE.sub(blank, markdown))


def image_targets(markdown):
    """Every picture the guide shows, as written, in the order they appear."""
    text = without_code(markdown)
    definitions = {label.strip().lower(): target for label, target in
                   REFERENCE_DEFINITION.findall(text)}
    found = []
    for m in re.finditer("|".join(p.pattern for p in (INLINE_IMAGE, REFERENCE_IMAGE,
                                                       HTML_IMAGE)), text, re.IGNORECASE):
        span = m.group(0)
        inline, reference, html = (INLINE_IMAGE.match(span), REFERENCE_IMAGE.match(span),
                                   HTML_IMAGE.match(span))
        if inline:
            found.append(inline.group(1).strip("<>"))
        elif reference:
            label = (reference.group(2) or reference.group(1)).strip().lower()
            if label not in definitions:
                raise DistError(f"{GUIDE} shows the picture [{label}], which it never defines")
            found.append(definitions[label].strip("<>"))
        elif html:
            found.append(html.group(1).strip("\"'"))
    return found


def guide_pictures(root):
    """The guide's path in the tree and its pictures' paths, relative to the root."""
    guide = os.path.join(root, GUIDE)
    if not os.path.isfile(guide):
        raise DistError(f"there is no user guide at {GUIDE}: the package needs it")
    with open(guide, encoding="utf-8") as f:
        targets = image_targets(f.read())
    pictures = []
    for target in targets:
        parsed = urllib.parse.urlsplit(target)
        if parsed.scheme or parsed.netloc:
            continue  # not a file of ours; the reader's viewer fetches it
        path = urllib.parse.unquote(parsed.path)
        if not path:
            continue
        full = os.path.realpath(os.path.join(os.path.dirname(guide), path))
        relative = os.path.relpath(full, root)
        if relative.startswith(os.pardir + os.sep) or relative == os.pardir:
            raise DistError(f"{GUIDE} shows {target}, which is outside the tree")
        if relative.split(os.sep)[0] == "build":
            raise DistError(f"{GUIDE} shows {target}, which the build makes: "
                            "the guide's pictures belong in the tree")
        if not os.path.isfile(full):
            raise DistError(f"{GUIDE} shows {target}, which is not there ({relative})")
        relative = relative.replace(os.sep, "/")
        if relative not in pictures:
            pictures.append(relative)
    return sorted(pictures)


def entry(source, name):
    info = zipfile.ZipInfo.from_file(source, name, strict_timestamps=False)
    info.external_attr = 0o644 << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # the permissions above are Unix ones, wherever it is made
    return info


def write_package(version, dll, out, root):
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        raise DistError(f"the version must be MAJOR.MINOR.PATCH, not {version!r}")
    if not os.path.isfile(dll):
        raise DistError(f"there is no DLL at {dll}")
    top = f"quelmar-{version}"
    files = [(dll, "quelmar.dll")]
    for path, name in TEXTS:
        if not os.path.isfile(os.path.join(root, path)):
            raise DistError(f"there is no {path} at the top of the tree")
        files.append((os.path.join(root, path), name))
    files.append((os.path.join(root, GUIDE), GUIDE))
    files += [(os.path.join(root, p), p) for p in guide_pictures(root)]

    os.makedirs(out, exist_ok=True)
    name = f"{top}-win32.zip"
    package = os.path.join(out, name)
    partial = package + ".partial"
    try:
        with zipfile.ZipFile(partial, "w") as z:
            for source, inside in files:
                with open(source, "rb") as f:
                    z.writestr(entry(source, f"{top}/{inside}"), f.read(),
                               compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
        with open(partial, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        os.replace(partial, package)
    except OSError as e:
        raise DistError(f"cannot write {package}: {e}") from e
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    with open(package + ".sha256", "w", encoding="ascii") as f:
        f.write(f"{digest}  {name}\n")
    return package, digest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True, help="the version, MAJOR.MINOR.PATCH")
    parser.add_argument("--dll", required=True, help="the built quelmar.dll")
    parser.add_argument("--out", required=True, help="the folder to write the package in")
    parser.add_argument("--root", default=ROOT, help="the tree's top (default: this one)")
    args = parser.parse_args()
    try:
        package, digest = write_package(args.version, args.dll, args.out,
                                        os.path.realpath(args.root))
    except DistError as e:
        print(f"dist: {e}", file=sys.stderr)
        return 1
    print(f"dist: {package}\ndist: sha256 {digest}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
