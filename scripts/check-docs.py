#!/usr/bin/env python3
"""Runs the examples shown in the documentation and checks their output.

    scripts/check-docs.py [--root DIR] [--timeout S] BIN_DIR [FILE.md ...]

Without files it checks README.md and docs/*.md under the repository root.

An example is a fenced command block (info string `sh`) followed, with only
blank lines between, by an output block (info string `output`, `text`,
`session`, `stderr` or none). The command block runs as a bash script in a
temporary working folder that holds a link to every top-level entry of the
repository (examples/, scripts/, ...) and build/bin as a link to BIN_DIR, so
the commands are written as a reader types them at the repository's root. The
blocks of one file run in order in one folder: a later example may use a file
an earlier one wrote.

Its standard output (its standard error for a `stderr` block) must equal the
output block, where

  - a line `...` matches any number of lines, none included;
  - `...` inside a line matches any text within that line;
  - `<TAB>` stands for a tab character.

A `session` block shows a conversation: its lines that begin with `> ` are
what is written on the command's standard input (without the `> `), the other
lines what it prints.

A comment on the line before a block says what else to do with it:

  <!-- not run: REASON -->   the command block (and its output block) is
                             not run, for the reason given;
  <!-- runs -->              the command block, shown without its output,
                             runs and exits with status 0;
  <!-- runs: exit N -->      ... and exits with status N;
  <!-- file: PATH -->        the block shows the file PATH of the working
                             folder (a file of the repository, or one an
                             earlier command wrote), matched as an output;
  <!-- save as: PATH -->     the block is a file the reader writes: it is
                             saved as PATH in the working folder.

A command block with neither an output block nor one of the comments above is
an error, as are an output block that follows no command block and an
unclosed fence.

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

OUTPUT_INFOS = {"", "text", "output", "session", "stderr"}
MARK = re.compile(r"^\s*<!--\s*(not run|runs|file|save as)\s*(?::\s*(.*?))?\s*-->\s*$")
RUNS_EXIT = re.compile(r"^exit (\d+)$")
FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})\s*([^`\s]*)")


class Block:
    def __init__(self, path, line, info, text, mark, after_blank_only):
        self.path = path
        self.line = line  # 1-based line of the opening fence
        self.info = info
        self.text = text
        self.mark = mark  # (kind, argument) of the comment before the block, or None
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
        mark = read_mark(path, start + 1, previous)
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
        blocks.append(Block(path, start + 1, info, "\n".join(body), mark, blank_only))
        blank_only = True
        i += 1
    return blocks


def read_mark(path, line, text):
    """The (kind, argument) of a comment line that says what to do with the next block."""
    match = MARK.match(text)
    if not match:
        return None
    kind, argument = match.group(1), match.group(2) or None
    if kind == "runs":
        if argument is not None and not RUNS_EXIT.match(argument):
            raise DocError(f"{path}:{line}: say `runs` or `runs: exit N`, not `runs: {argument}`")
        argument = int(RUNS_EXIT.match(argument).group(1)) if argument else 0
    elif argument is None:
        raise DocError(f"{path}:{line}: `{kind}` needs {'a reason' if kind == 'not run' else 'a path'}")
    return kind, argument


def examples(blocks):
    """What to do with the blocks, in order: tuples ("example", command, output),
    ("runs", command, status), ("not run", command), ("file", block, path) and
    ("save as", block, path). Raises on a block that cannot be checked."""
    actions = []
    i = 0
    while i < len(blocks):
        block = blocks[i]
        following = blocks[i + 1] if i + 1 < len(blocks) else None
        kind = block.mark[0] if block.mark else None
        where = f"{block.path}:{block.line}"
        if kind in ("file", "save as"):
            actions.append((kind, block, block.mark[1]))
        elif block.info == "sh":
            paired = following is not None and following.info in OUTPUT_INFOS \
                and following.after_blank_only and following.mark is None
            if kind == "not run":
                actions.append(("not run", block))
            elif kind == "runs":
                if paired:
                    raise DocError(f"{where}: a command marked `runs` has its output shown: drop the mark")
                actions.append(("runs", block, block.mark[1]))
            elif paired:
                actions.append(("example", block, following))
            else:
                raise DocError(f"{where}: a command block with no output block after it: "
                               "mark it `<!-- runs -->` or `<!-- not run: REASON -->`")
            if paired:
                i += 1
        elif kind in ("not run", "runs"):
            raise DocError(f"{where}: `{kind}` marks a command block, not a {block.info or 'plain'} block")
        elif block.info in ("output", "session", "stderr"):
            article = "an" if block.info == "output" else "a"
            raise DocError(f"{where}: {article} {block.info} block that follows no command block")
        i += 1
    return actions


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


def run_command(command, stdin, workdir, timeout):
    """(status, standard output, standard error) of a command block; None after the timeout."""
    global running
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
        return None
    finally:
        # Anything the example left in its process group goes too.
        try:
            os.killpg(running.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        status = running.returncode
        running = None
    decode = lambda data: data.decode("utf-8", errors="backslashreplace")
    return status, decode(out), decode(err)


def text_lines(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def indented(lines):
    return "\n".join("  " + line.replace("\t", "<TAB>") for line in lines)


def differs(patterns, actual, label):
    """None when the lines match the patterns, else a message showing both."""
    if output_matches(patterns, actual):
        return None
    return f"the shown {label}:\n{indented(patterns)}\nwhat it is:\n{indented(actual)}"


def run_example(command, output, workdir, timeout):
    """None when the example gives its output, else a message saying how it differs."""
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
    result = run_command(command, stdin, workdir, timeout)
    if result is None:
        return f"no end after {timeout} s"
    _, out, err = result
    checked, other = (err, out) if output.info == "stderr" else (out, err)
    message = differs(patterns, text_lines(checked), "output")
    if message is not None and other.strip():
        stream = "output" if output.info == "stderr" else "error"
        message += f"\nits standard {stream}:\n" + indented(text_lines(other.strip()))
    return message


def run_only(command, status, workdir, timeout):
    """None when the command exits with the status, else a message."""
    result = run_command(command, b"", workdir, timeout)
    if result is None:
        return f"no end after {timeout} s"
    code, out, err = result
    if code == status:
        return None
    return f"exit status {code}, not {status}\n" + indented(text_lines(out + err))


def check_file(block, path, workdir):
    """None when the file in the working folder is what the block shows, else a message."""
    try:
        with open(os.path.join(workdir, path), encoding="utf-8") as file:
            actual = text_lines(file.read())
    except (OSError, UnicodeDecodeError) as error:
        return f"cannot read {path}: {error}"
    return differs(expected_lines(block.text), actual, f"file {path}")


def save_file(block, path, workdir):
    target = os.path.join(workdir, path)
    if os.path.lexists(target):
        return f"{path} is there already: a saved block names a new file"
    with open(target, "w", encoding="utf-8") as file:
        file.write(block.text + "\n")
    return None


def check_action(action, workdir, timeout):
    """None when the action's block holds, else a message saying why not."""
    kind, block = action[0], action[1]
    if kind == "example":
        return run_example(block, action[2], workdir, timeout)
    if kind == "runs":
        return run_only(block, action[2], workdir, timeout)
    if kind == "file":
        return check_file(block, action[2], workdir)
    return save_file(block, action[2], workdir)


KIND_WORDS = {"example": "example's output", "runs": "command's exit status",
              "file": "file", "save as": "saved file"}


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
            for action in pairs:
                if action[0] == "not run":
                    not_run += 1
                    continue
                checked += 1
                problem = check_action(action, workdir, args.timeout)
                if problem is not None:
                    failures += 1
                    block = action[1]
                    print(f"{shown}:{block.line}: the {KIND_WORDS[action[0]]} differs\n"
                          f"the block:\n{indented(block.text.split(chr(10)))}\n{problem}\n",
                          file=sys.stderr)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
    print(f"check-docs: {checked} examples checked, {failures} failed, {not_run} marked as not run")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
