#!/usr/bin/env python3
"""Runs the examples shown in the documentation and checks their output.

    scripts/check-docs.py [--root DIR] [--timeout S] BIN_DIR [FILE.md ...]

Without files it checks README.md and docs/*.md under the repository root.

An example is a fenced command block (info string `sh`) followed, with only
blank lines between, by an output block (info string `output`, `text`,
`session` or none). The command block runs as a bash script in a temporary
working folder that holds a link to every top-level entry of the repository
(examples/, scripts/, ...) and build/bin as a link to BIN_DIR, so the commands
are written as a reader types them at the repository's root. The examples of
one file run in order in one folder: a later example may use a file an
earlier one wrote.

Its standard output must equal the output block, where

  - a line `...` matches any number of lines, none included;
  - `...` inside a line matches any text within that line;
  - `<TAB>` stands for a tab character.

A `session` block shows a conversation: its lines that begin with `> ` are
what is written on the command's standard input (without the `> `), the other
lines what it prints.

A comment `<!-- not run: REASON -->` on the line before a command block leaves
that block (and its output block) unchecked. An `output` or `session` block
that follows no command block is an error, as is an unclosed fence.

Exit status: 0 when every example gives its output, 1 when one does not, 2 on
a usage error.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

OUTPUT_INFOS = {"", "text", "output", "session"}
NOT_RUN = re.compile(r"^\s*<!--\s*not run:\s*(.+?)\s*-->\s*$")
FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})\s*([^`\s]*)")


class Block:
    def __init__(self, path, line, info, text, not_run, after_blank_only):
        self.path = path
        self.line = line  # 1-based line of the opening fence
        self.info = info
        self.text = text
        self.not_run = not_run  # the reason, or None
        self.after_blank_only = after_blank_only  # only blank lines since the previous block


class DocError(Exception):
    pass


def read_blocks(path):
    """The fenced blocks of a Markdown file, in order."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks = []
    i = 0
    blank_only = False  # whether only blank lines stand between the last block and here
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            if lines[i].strip():
                blank_only = False
            i += 1
            continue
        indent, fence, info = len(match.group(1)), match.group(2), match.group(3).lower()
        start = i
        previous = lines[i - 1] if i > 0 else ""
        not_run = NOT_RUN.match(previous)
        body = []
        i += 1
        while i < len(lines):
            stripped = lines[i].lstrip()
            if stripped.startswith(fence[0] * len(fence)) and not stripped.strip(fence[0]):
                break
            line = lines[i]
            # Lines of a block inside a list item carry the item's indentation.
            body.append(line[indent:] if line[:indent].strip() == "" else line.lstrip())
            i += 1
        else:
            raise DocError(f"{path}:{start + 1}: the code block is never closed")
        blocks.append(Block(path, start + 1, info, "\n".join(body),
                            not_run.group(1) if not_run else None, blank_only))
        blank_only = True
        i += 1
    return blocks


def examples(blocks):
    """Pairs of (command block, output block); raises on a stray output block."""
    pairs = []
    i = 0
    while i < len(blocks):
        block = blocks[i]
        following = blocks[i + 1] if i + 1 < len(blocks) else None
        if block.info == "sh" and following is not None and following.info in OUTPUT_INFOS \
                and following.after_blank_only:
            pairs.append((block, following))
            i += 2
            continue
        if block.info in ("output", "session"):
            raise DocError(f"{block.path}:{block.line}: a {block.info} block that follows no command block")
        i += 1
    return pairs


def expected_lines(text):
    return [line.replace("<TAB>", "\t") for line in text.split("\n")]


def line_matches(pattern, line):
    if "..." not in pattern:
        return pattern == line
    parts = pattern.split("...")
    regex = ".*".join(re.escape(part) for part in parts)
    return re.fullmatch(regex, line, re.DOTALL) is not None


def output_matches(patterns, lines):
    """Whether lines match patterns, a pattern line `...` matching any lines."""
    memo = {}

    def match(p, l):
        key = (p, l)
        if key in memo:
            return memo[key]
        if p == len(patterns):
            result = l == len(lines)
        elif patterns[p] == "...":
            result = any(match(p + 1, k) for k in range(l, len(lines) + 1))
        else:
            result = l < len(lines) and line_matches(patterns[p], lines[l]) and match(p + 1, l + 1)
        memo[key] = result
        return result

    return match(0, 0)


def make_workdir(root, bin_dir):
    """A temporary folder that looks like the repository's root with its build."""
    workdir = tempfile.mkdtemp(prefix="check-docs-")
    for name in os.listdir(root):
        if name == ".git" or name == "build" or name.startswith("build-"):
            continue
        os.symlink(os.path.join(root, name), os.path.join(workdir, name))
    os.mkdir(os.path.join(workdir, "build"))
    os.symlink(bin_dir, os.path.join(workdir, "build", "bin"))
    return workdir


running = None  # the process group of the example under way


def stop_running():
    if running is not None and running.poll() is None:
        try:
            os.killpg(running.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        running.wait()


def run_example(command, output, workdir, timeout):
    """None when the example gives its output, else a message saying how it differs."""
    global running
    stdin_lines = []
    patterns = []
    lines = output.text.split("\n")
    if output.info == "session":
        for line in lines:
            if line.startswith("> "):
                stdin_lines.append(line[2:].replace("<TAB>", "\t"))
            else:
                patterns.append(line)
    else:
        patterns = lines
    patterns = expected_lines("\n".join(patterns)) if patterns else []
    stdin = "".join(line + "\n" for line in stdin_lines).encode()
    env = dict(os.environ)
    env.pop("TERM", None)
    env["LC_ALL"] = "C.UTF-8"
    running = subprocess.Popen(["bash", "-c", command.text], cwd=workdir, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    try:
        out, err = running.communicate(stdin, timeout=timeout)
    except subprocess.TimeoutExpired:
        stop_running()
        return f"no end after {timeout} s"
    finally:
        # Anything the example left in its process group goes too.
        try:
            os.killpg(running.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        running = None
    text = out.decode("utf-8", errors="backslashreplace")
    actual = text.split("\n")
    if actual and actual[-1] == "":
        actual.pop()
    if output_matches(patterns, actual):
        return None
    shown = "\n".join("  " + p.replace("\t", "<TAB>") for p in patterns)
    got = "\n".join("  " + a.replace("\t", "<TAB>") for a in actual)
    message = f"the shown output:\n{shown}\nwhat the command printed:\n{got}"
    errors = err.decode("utf-8", errors="backslashreplace").strip()
    if errors:
        message += "\nits standard error:\n" + "\n".join("  " + e for e in errors.split("\n"))
    return message


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin_dir", help="the build's folder of programs (build/bin)")
    parser.add_argument("files", nargs="*", help="Markdown files (default: README.md, docs/*.md)")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the repository's root (default: the one holding this script)")
    parser.add_argument("--timeout", type=float, default=120, help="seconds an example may take")
    args = parser.parse_intermixed_args()

    root = os.path.abspath(args.root)
    bin_dir = os.path.abspath(args.bin_dir)
    if not os.path.isdir(bin_dir):
        print(f"check-docs: {args.bin_dir}: not a folder", file=sys.stderr)
        return 2
    files = args.files
    if not files:
        docs = os.path.join(root, "docs")
        files = [os.path.join(root, "README.md")]
        if os.path.isdir(docs):
            files += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))

    def on_signal(number, _frame):
        stop_running()
        raise SystemExit(128 + number)

    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, on_signal)

    failures = 0
    checked = 0
    not_run = 0
    for path in files:
        shown = os.path.relpath(path, root) if os.path.abspath(path).startswith(root + os.sep) else path
        try:
            pairs = examples(read_blocks(path))
        except (DocError, OSError, UnicodeDecodeError) as error:
            print(f"check-docs: {error}", file=sys.stderr)
            failures += 1
            continue
        workdir = make_workdir(root, bin_dir)
        try:
            for command, output in pairs:
                if command.not_run is not None:
                    not_run += 1
                    continue
                checked += 1
                problem = run_example(command, output, workdir, args.timeout)
                if problem is not None:
                    failures += 1
                    print(f"{shown}:{command.line}: the example's output differs\n"
                          f"the command:\n" + "\n".join("  " + c for c in command.text.split("\n")) +
                          f"\n{problem}\n", file=sys.stderr)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
    print(f"check-docs: {checked} examples checked, {failures} failed, {not_run} marked as not run")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
