#!/usr/bin/env python3
"""No function of the project's C++ runs over 80 lines, tables and literals aside.

    scripts/check-function-length.py [REPOSITORY]

Reads the extent of every function definition in src/, apps/, bench/ and
fuzz/ with Universal Ctags and prints, with file and line, each one longer
than the limit that is not listed below as a table of cases or a literal.
Exit status 1 if there is one, 2 when Universal Ctags is missing.
"""
import pathlib
import re
import shutil
import subprocess
import sys

LIMIT = 80
FOLDERS = ["src", "apps", "bench", "fuzz"]

# Functions that are one table of cases or one literal, with what they hold.
# A test is named by its suite and name.
EXEMPT = {
    ("src/report/page_style.cpp", "page_style"): "the report's style sheet, one literal",
    ("src/coverage/coverage_program_test.cpp", "transcripts"): "a table of transcripts",
    ("src/tester/scale/shard_test.cpp", "Shard.ReadsTheSchedulersEnvironment"): "a table of cases",
    ("src/tester/app/end_to_end_test.cpp", "TesterProgram.HostileImplementationsGetAVerdictWithACause"):
        "a table of cases",
}

TEST_MACRO = re.compile(r"\b(?:TEST|TEST_F|TEST_P)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)")


def definitions(root):
    """(path, name, first line, last line) of each function definition."""
    command = ["ctags", "-R", "--languages=C++", "--kinds-C++=f", "--fields=+ne", "-f", "-"]
    output = subprocess.run(command + FOLDERS, cwd=root, capture_output=True, text=True,
                            check=True).stdout
    for entry in output.splitlines():
        fields = entry.split("\t")
        if len(fields) < 4:
            continue
        name, path, pattern = fields[0], fields[1], fields[2]
        extras = dict(f.split(":", 1) for f in fields[3:] if ":" in f)
        if "line" not in extras or "end" not in extras:
            continue
        test = TEST_MACRO.search(pattern)
        if test:
            name = f"{test.group(1)}.{test.group(2)}"
        yield path, name, int(extras["line"]), int(extras["end"])


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    if shutil.which("ctags") is None or "Universal Ctags" not in subprocess.run(
            ["ctags", "--version"], capture_output=True, text=True).stdout:
        print("check-function-length: Universal Ctags is missing (apt-get install universal-ctags)",
              file=sys.stderr)
        return 2
    long_ones = []
    for path, name, first, last in definitions(root):
        length = last - first + 1
        if length > LIMIT and (path, name) not in EXEMPT:
            long_ones.append((path, first, name, length))
    for path, first, name, length in sorted(long_ones):
        print(f"{path}:{first}: {name} has {length} lines (at most {LIMIT})")
    return 1 if long_ones else 0


if __name__ == "__main__":
    sys.exit(main())
