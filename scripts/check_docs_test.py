#!/usr/bin/env python3
"""The documentation checker finds what differs, and only that.

    scripts/check_docs_test.py

Each case is a small Markdown page checked by scripts/check-docs.py in a
scratch repository; the case gives the exit status and a text its report
must hold.
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-docs.py")

CASES = [
    # (name, page, exit status, text in the report)
    ("output matches", "```sh\necho hi\n```\n\n```\nhi\n```\n", 0, "1 examples checked, 0 failed"),
    ("output differs", "```sh\necho hi\n```\n\n```\nho\n```\n", 1, "the example's output differs"),
    ("wildcards", "```sh\nprintf 'a\\nb 1\\nc\\n'\n```\n\n```\n...\nb ...\nc\n```\n", 0, "0 failed"),
    ("standard error", "```sh\necho out; echo err >&2\n```\n\n```stderr\nerr\n```\n", 0, "0 failed"),
    ("session", "```sh\ncat\n```\n\n```session\n> typed\ntyped\n```\n", 0, "0 failed"),
    ("runs", "<!-- runs -->\n```sh\ntrue\n```\n", 0, "0 failed"),
    ("runs fails", "<!-- runs -->\n```sh\nexit 3\n```\n", 1, "exit status 3, not 0"),
    ("runs with status", "<!-- runs: exit 3 -->\n```sh\nexit 3\n```\n", 0, "0 failed"),
    ("not run", "<!-- not run: needs a cluster -->\n```sh\nfalse\n```\n", 0, "1 marked as not run"),
    ("unmarked command", "```sh\ntrue\n```\n\ntext\n", 1, "a command block with no output block after it"),
    ("stray output", "text\n\n```output\nhi\n```\n", 1, "an output block that follows no command block"),
    ("unclosed fence", "```sh\necho\n", 1, "the code block is never closed"),
    ("bad runs mark", "<!-- runs: twice -->\n```sh\ntrue\n```\n", 1, "say `runs` or `runs: exit N`"),
    ("file written earlier",
     "<!-- runs -->\n```sh\nprintf 'x\\ny\\n' >f\n```\n\n<!-- file: f -->\n```\nx\n...\n```\n", 0, "0 failed"),
    ("file differs",
     "<!-- runs -->\n```sh\necho x >f\n```\n\n<!-- file: f -->\n```\ny\n```\n", 1, "the file differs"),
    ("file of the repository", "<!-- file: data.txt -->\n```\nin the repository\n```\n", 0, "0 failed"),
    ("saved and used",
     "<!-- save as: words -->\n```\none\ntwo\n```\n\n```sh\nwc -l <words\n```\n\n```\n2\n```\n", 0, "0 failed"),
]


class CheckDocs(unittest.TestCase):
    def test_cases(self):
        for name, page, status, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                os.mkdir(os.path.join(root, "bin"))
                with open(os.path.join(root, "data.txt"), "w", encoding="utf-8") as file:
                    file.write("in the repository\n")
                path = os.path.join(root, "page.md")
                with open(path, "w", encoding="utf-8") as file:
                    file.write(page)
                result = subprocess.run(
                    [sys.executable, SCRIPT, "--root", root, os.path.join(root, "bin"), path],
                    capture_output=True, text=True, timeout=60)
                report = result.stdout + result.stderr
                self.assertEqual(result.returncode, status, report)
                self.assertIn(text, report)


if __name__ == "__main__":
    unittest.main()
