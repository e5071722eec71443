#!/usr/bin/env python3
"""Fails when a deliverable has something compiled or linked in without its notice.

What a program holds is read from the build itself: the files its linker read (the
dependency file or map each link writes, packaging/notices/linked.cmake), the objects of the
build's own archives among them, the headers each object was compiled from (ninja's deps) and
the inputs of each generated source (the fonts of the glyph tables), across the build trees
given. Every file from outside the source tree must be named by a row of the deliverable in
packaging/notices/contents.txt, the notice of each row that carries one must be in the
notices the deliverable ships, word for word as Debian ships it, and each row of the
deliverable must name something in it (a component that left it takes its row along).

  notices_test.py --deliverable D --source ROOT --build DIR [--build DIR...]
                  --program NAME [--program NAME...] --notices FILE|ZIP::MEMBER [--notices ...]
The first --build is the programs' tree; the others are the trees its sources come from. Each
--notices (a file, or a member of a zip) must hold every notice needed.
"""
import argparse
import fnmatch
import glob
import html
import os
import re
import subprocess
import sys
import zipfile


def read_list(path, deliverable):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = [x.strip() for x in line.split("|")]
            if len(fields) != 4:
                sys.exit(f"{path}: not four fields: {line.rstrip()}")
            if fields[0] == deliverable:
                rows.append({"component": fields[1], "notice": fields[2], "files": fields[3].split()})
    if not rows:
        sys.exit(f"{path}: no row of {deliverable}")
    return rows


def dpkg_owners():
    owners = {}
    for listing in glob.glob("/var/lib/dpkg/info/*.list"):
        package = os.path.basename(listing)[:-len(".list")].split(":")[0]
        with open(listing, encoding="utf-8", errors="replace") as f:
            for line in f:
                owners.setdefault(line.rstrip("\n"), package)
    return owners


def owner_of(path, owners):
    # dpkg knows a file by the path its package put it at; a merged /usr reaches it by others.
    candidates = [os.path.normpath(path), os.path.realpath(path)]
    for c in list(candidates):
        if c.startswith("/usr/lib/"):
            candidates.append(c[len("/usr"):])
        elif c.startswith("/lib/"):
            candidates.append("/usr" + c)
    for c in candidates:
        if c in owners:
            return owners[c]
    return None


class Tree:
    """One ninja build tree: what built each file and what each object was compiled from."""

    def __init__(self, path):
        self.path = os.path.realpath(path)
        self.deps = {}
        current = None
        out = subprocess.run(["ninja", "-C", self.path, "-t", "deps"], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            if not line.strip():
                continue
            if not line.startswith(" "):
                current = self.absolute(line.split(": #deps")[0])
                self.deps[current] = []
            elif current:
                self.deps[current].append(self.absolute(line.strip()))
        self.queried = {}

    def absolute(self, p):
        return os.path.normpath(p if os.path.isabs(p) else os.path.join(self.path, p))

    def holds(self, p):
        return p.startswith(self.path + os.sep)

    def query(self, p):
        """(rule, inputs) of the edge that makes p, or (None, []) for a file no edge makes."""
        if p not in self.queried:
            r = subprocess.run(["ninja", "-C", self.path, "-t", "query", os.path.relpath(p, self.path)],
                               capture_output=True, text=True)
            rule, inputs, section = None, [], None
            for line in r.stdout.splitlines():
                s = line.strip()
                if line.startswith("  input: "):
                    rule, section = s[len("input: "):], "in"
                elif line.startswith("  outputs:"):
                    section = "out"
                elif section == "in" and line.startswith("    ") and not s.startswith("||"):
                    inputs.append(self.absolute(s.lstrip("| ").strip()))
            self.queried[p] = (rule, inputs)
        return self.queried[p]


def linked_files(tree, program):
    base = os.path.join(tree.path, "linked", program)
    if os.path.exists(base + ".d"):
        text = open(base + ".d", encoding="utf-8").read().replace("\\\n", " ")
        # The program's rule, then an empty rule for each file it names.
        return [tree.absolute(p) for p in text.split(":", 1)[1].split() if not p.endswith(":")]
    if os.path.exists(base + ".trace"):
        # wasm-ld's --trace: a file a line, an archive's member as "ARCHIVE(MEMBER)".
        files = set()
        for line in open(base + ".trace", encoding="utf-8", errors="replace"):
            line = re.sub(r"\([^()]*\)$", "", line.strip())
            if line:
                files.add(tree.absolute(line))
        return sorted(files)
    sys.exit(f"no record of what {program} was linked from in {tree.path}/linked: build it again")


def contents(trees, source, programs):
    """Every file from outside the build trees and the source tree that went into the programs,
    with the first path that led to it."""
    found = {}
    seen = set()
    stack = []
    for program in programs:
        for f in linked_files(trees[0], program):
            stack.append((f, program))
    while stack:
        f, via = stack.pop()
        if f in seen:
            continue
        seen.add(f)
        tree = next((t for t in trees if t.holds(f)), None)
        if tree is None:
            if not f.startswith(source + os.sep):
                found.setdefault(f, via)
            continue
        if f in tree.deps:
            stack.extend((d, f) for d in tree.deps[f])
        rule, inputs = tree.query(f)
        if rule is None:
            # A file of the tree no step made (a copy made when the tree was set up): it is what
            # it is named as, like a file from outside.
            found.setdefault(f, via)
            continue
        # A program a step ran (the glyph tables' generator) made a file; it is not in it.
        if re.match(r"(C|CXX)_(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER", rule) and f not in programs:
            continue
        stack.extend((i, f) for i in inputs)
    return found


def normalized(text):
    lines = []
    for line in html.unescape(text).splitlines():
        s = " ".join(line.split())
        if s and s != ".":
            lines.append(s)
    return "\n".join(lines)


def read_notices(spec):
    if "::" in spec:
        archive, member = spec.split("::", 1)
        with zipfile.ZipFile(archive) as z:
            return z.read(member).decode("utf-8")
    return open(spec, encoding="utf-8").read()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--deliverable", required=True)
    a.add_argument("--source", required=True)
    a.add_argument("--list")
    a.add_argument("--build", action="append", required=True)
    a.add_argument("--program", action="append", required=True)
    a.add_argument("--notices", action="append", required=True)
    args = a.parse_args()
    source = os.path.realpath(args.source)
    rows = read_list(args.list or os.path.join(source, "packaging/notices/contents.txt"), args.deliverable)
    trees = [Tree(b) for b in args.build]
    owners = dpkg_owners()
    programs = set(args.program)
    found = contents(trees, source, programs)

    problems = []
    needed = {}
    unnamed = {}
    for f, via in sorted(found.items()):
        package = owner_of(f, owners)
        row = None
        for r in rows:
            for m in r["files"]:
                if (m.startswith("pkg:") and package == m[4:]) or (not m.startswith("pkg:") and fnmatch.fnmatch(f, m)):
                    row = r
                    break
            if row:
                break
        if row is None:
            unnamed.setdefault((os.path.dirname(f), package), []).append((f, via))
            continue
        row["used"] = True
        if row["notice"] != "-":
            needed.setdefault(row["notice"], (row["component"], f))

    # One line a folder: a library left out of the list is many headers.
    for (folder, package), files in sorted(unnamed.items()):
        f, via = files[0]
        more = f" and {len(files) - 1} more in {folder}" if len(files) > 1 else ""
        problems.append(f"{f}{more} (Debian package {package or 'none'}, through {via}) is in the "
                        f"{args.deliverable} deliverable, but no row of it in contents.txt names it")
    # A row follows from what is linked: one that names nothing in the deliverable would ship a
    # notice, or a word of what it holds, for a component it no longer has.
    for r in rows:
        if not r.get("used"):
            problems.append(f"{r['component']} is in no program of the {args.deliverable} deliverable, but a row of "
                            f"contents.txt names it for it")
    # Each form the deliverable ships its notices in holds every one of them.
    for spec in args.notices:
        shipped = normalized(read_notices(spec))
        for package, (component, example) in sorted(needed.items()):
            text = normalized(open(f"/usr/share/doc/{package}/copyright", encoding="utf-8").read())
            if text not in shipped:
                problems.append(f"{component} is in the {args.deliverable} deliverable ({example}), but the "
                                f"notice of {package} (/usr/share/doc/{package}/copyright) is not in {spec}")
    print(f"{args.deliverable}: {len(found)} files from outside the tree in {', '.join(sorted(programs))}; "
          f"notices needed: {', '.join(sorted(needed)) or 'none'}")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
