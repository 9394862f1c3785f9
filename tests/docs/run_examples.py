#!/usr/bin/env python3
"""Runs the example commands of the docs as written, from a folder laid out
like the repository root of a fresh clone with its build (build/ is the
build tree), one document after another in one folder, so a document can use
what an earlier one made (the plate sequence of docs/rendering.md).

Run: the command lines of indented and fenced shell blocks that start with
build/torvane-render, oiiotool, mkdir or export. Not run: scripts/ (they set
up and build the tree this test runs in), cmake, apt, sudo and tar (they
install into the system). A command ending in "# long; quick check: OPTIONS"
runs with OPTIONS in place of the same options of the command, or added, as
the docs tell readers.

usage: run_examples.py REPOSITORY BUILD_DIR
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

DOCUMENTS = ["README.md", "docs/rendering.md", "docs/controls.md", "docs/passes.md", "docs/torvane-render.md"]
RUN = ("build/torvane-render", "oiiotool", "mkdir", "export")
SKIP = ("scripts/", "cmake", "apt", "sudo", "tar", "torvane-render --")
QUICK = re.compile(r"\s+#\s*long;\s*quick check:\s*(.*)$")


def commands(text):
    """Shell command lines of the document's code blocks, continuations joined."""
    lines, fenced, out = text.split("\n"), False, []
    block = []
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced and line.strip() in ("```", "```sh", "```bash", "```shell")
            if not fenced and block:
                out.extend(block)
                block = []
            continue
        if fenced:
            block.append(line)
        elif line.startswith("    "):
            block.append(line[4:])
        else:
            out.extend(block)
            block = []
    out.extend(block)
    joined, current = [], ""
    for line in out:
        current += line.rstrip()
        if current.endswith("\\"):
            current = current[:-1] + " "
            continue
        joined.append(current.strip())
        current = ""
    return [c for c in joined if c and not c.startswith("#")]


def quick_variant(command):
    """The command with the options of its quick check in place."""
    match = QUICK.search(command)
    words = shlex.split(command[: match.start()])
    quick = shlex.split(match.group(1))
    i = 0
    while i < len(quick):
        option, value = quick[i], quick[i + 1]
        if option in words:
            words[words.index(option) + 1] = value
        else:
            words += [option, value]
        i += 2
    return shlex.join(words)


def strip_comment(command):
    """Drops a trailing shell comment (two or more spaces, then #)."""
    return re.sub(r"\s{2,}#(?!#).*$", "", command)


def main():
    root, build = sys.argv[1], sys.argv[2]
    failures, ran = [], 0
    with tempfile.TemporaryDirectory(prefix="torvane-docs-") as work:
        os.symlink(os.path.abspath(build), os.path.join(work, "build"))
        env = dict(os.environ)
        for document in DOCUMENTS:
            with open(os.path.join(root, document)) as f:
                text = f.read()
            for command in commands(text):
                parts = [p.strip() for p in re.split(r"&&|;|\|", command)]
                if not command.startswith(RUN) or any(p.startswith(SKIP) for p in parts):
                    continue
                run = quick_variant(command) if QUICK.search(command) else strip_comment(command)
                if run.startswith("export "):
                    # The shell that the docs' reader types into keeps it.
                    name, _, value = run[len("export "):].partition("=")
                    env[name] = subprocess.run(["bash", "-c", "echo " + value], cwd=work, env=env,
                                               capture_output=True, text=True).stdout.strip()
                    continue
                if "build/torvane-render" in run and " -q" not in run:
                    run += " -q"
                result = subprocess.run(["bash", "-c", run], cwd=work, env=env, capture_output=True, text=True,
                                        timeout=600)
                ran += 1
                print(f"{document}: {run}\n  -> exit {result.returncode}", flush=True)
                if result.returncode != 0:
                    failures.append(f"{document}: {run}\n{result.stderr.strip()}")
    print(f"{ran} example commands run")
    if failures:
        print("\nFAILED:\n" + "\n\n".join(failures))
        return 1
    return 0 if ran > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
