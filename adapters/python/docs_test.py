#!/usr/bin/env python3
"""Runs what the adapter pages show, and checks it gives what they show.

A comment line before a fenced block says what to check:

  <!-- docs_test: file PATH -->   the block is the file PATH, byte for byte
  <!-- docs_test: output -->      the block is a shell command; the next block is its output
  <!-- docs_test: passes -->      the block is a shell command that exits with status 0

Commands run with `sh -c` in the source tree, `build/bin/` replaced by the
folder of the given tester. A command that uses `--io` is skipped, saying so,
while the tester does not read symbols.

    docs_test.py --tester build/bin/tester --primer build/bin/primer [PAGE...]
"""

import argparse
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PAGES = ["docs/adapters.md", "examples/mqtt/README.md"]
MARK = re.compile(r"^<!-- docs_test: (file (?P<path>\S+)|output|passes) -->$")
FENCE = re.compile(r"^```")


def blocks_after(lines, start, count):
    """The contents of the next `count` fenced blocks from line `start` on."""
    found, inside, current = [], False, []
    for line in lines[start:]:
        if FENCE.match(line):
            if inside:
                found.append("".join(current))
                if len(found) == count:
                    return found
                current = []
            inside = not inside
        elif inside:
            current.append(line)
    raise AssertionError(f"line {start}: {count} fenced block(s) expected after the mark")


def checks(page):
    with open(os.path.join(ROOT, page), encoding="utf-8") as file:
        lines = file.readlines()
    for number, line in enumerate(lines):
        match = MARK.match(line.rstrip("\n"))
        if not match:
            continue
        kind = match.group(1).split()[0]
        where = f"{page}:{number + 1}"
        if kind == "file":
            yield where, kind, blocks_after(lines, number + 1, 1) + [match.group("path")]
        elif kind == "output":
            yield where, kind, blocks_after(lines, number + 1, 2)
        else:
            yield where, kind, blocks_after(lines, number + 1, 1)


class Pages(unittest.TestCase):
    tester = primer = None
    pages = PAGES

    def run_command(self, command):
        bin_dir = os.path.dirname(os.path.abspath(self.tester))
        command = command.strip().replace("build/bin/", bin_dir + "/")
        return subprocess.run(
            ["sh", "-c", command], cwd=ROOT, capture_output=True, text=True, timeout=600
        )

    def test_pages(self):
        tester_help = subprocess.run([self.tester, "--help"], capture_output=True, text=True).stdout
        reads_symbols = "--io" in tester_help
        seen = 0
        for page in self.pages:
            for where, kind, blocks in checks(page):
                seen += 1
                with self.subTest(where):
                    if kind == "file":
                        text, path = blocks
                        with open(os.path.join(ROOT, path), encoding="utf-8") as file:
                            self.assertEqual(text, file.read(), f"{where} differs from {path}")
                        continue
                    if "--io" in blocks[0] and not reads_symbols:
                        print(f"docs_test: {where}: skipped: tester has no --io symbols yet")
                        continue
                    result = self.run_command(blocks[0])
                    if kind == "output":
                        self.assertEqual(result.stdout, blocks[1], f"{where}: {result.stderr}")
                    else:
                        self.assertEqual(result.returncode, 0, f"{where}: {result.stdout}{result.stderr}")
        self.assertTrue(seen, "no docs_test marks in the pages")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tester", required=True)
    parser.add_argument("--primer", required=True)
    parser.add_argument("pages", nargs="*")
    options = parser.parse_args()
    Pages.tester, Pages.primer = options.tester, options.primer
    if options.pages:
        Pages.pages = options.pages
    program = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    raise SystemExit(main())
