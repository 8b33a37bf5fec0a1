#!/usr/bin/env python3
"""Runs every example of README.md with the built pellorin-host and compares
what it prints with what the README shows, so that the two cannot drift.

  readme_examples_test.py README HOST [RUNNER...]

An example is a fenced code block right after the line <!-- example -->.
In it, a line "$ pellorin-host ARGS" runs the host (ARGS split as a POSIX
shell splits them) and the lines up to the next "$ " line are its expected
output: standard output, and standard error in the lines that begin with
"trace: " or "pellorin-host: " (each stream is compared on its own, since
the two may interleave either way); "$ cat FILE" shows a
file without its carriage returns; "$ echo $?" shows the exit status of the
previous command. A fenced block right after <!-- example-file: NAME -->
is written to NAME before the examples that follow use it. All examples run
in order in one temporary folder.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile


def blocks(readme):
    """Yields (kind, argument, lines, line number) for each marked block."""
    lines = readme.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"\s*<!-- (example|example-file: (\S+)) -->\s*$", lines[i])
        i += 1
        if not m:
            continue
        while i < len(lines) and not lines[i].startswith("```"):
            i += 1
        start = i + 1
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        kind = "file" if m.group(2) else "example"
        yield kind, m.group(2), body, start


def run_example(body, start, host, runner, work, state):
    failures = 0
    steps = []  # (command line, expected lines, line number)
    for n, line in enumerate(body):
        if line.startswith("$ "):
            steps.append((line[2:], [], start + n + 1))
        elif steps:
            steps[-1][1].append(line)
    for command, expected, number in steps:
        words = shlex.split(command)
        if words[:1] == ["pellorin-host"]:
            done = subprocess.run(runner + [host] + words[1:], cwd=work,
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
            state["status"] = done.returncode
            actual = done.stdout.decode("utf-8", "replace")
            errors = done.stderr.decode("utf-8", "replace")
            is_error = lambda line: line.startswith(("trace: ",
                                                     "pellorin-host: "))
            want_errors = "\n".join(l for l in expected if is_error(l))
            expected = [l for l in expected if not is_error(l)]
            if errors.replace("\r", "").rstrip("\n") != want_errors:
                print("README line %d: $ %s" % (number, command))
                print("  README shows on standard error:\n    " +
                      want_errors.replace("\n", "\n    "))
                print("  host printed:\n    " +
                      errors.rstrip("\n").replace("\n", "\n    "))
                failures += 1
        elif words[:1] == ["cat"] and len(words) == 2:
            with open(os.path.join(work, words[1]), "rb") as f:
                actual = f.read().decode("utf-8", "replace").replace("\r", "")
        elif words == ["echo", "$?"]:
            actual = "%s\n" % state["status"]
        else:
            print("README line %d: cannot run '%s'" % (number, command))
            failures += 1
            continue
        want = "\n".join(expected).rstrip("\n")
        if actual.rstrip("\n") != want:
            print("README line %d: $ %s" % (number, command))
            print("  README shows:\n    " + want.replace("\n", "\n    "))
            print("  host printed:\n    " + actual.rstrip("\n").replace("\n", "\n    "))
            failures += 1
    return failures, len(steps)


def main():
    readme_path, host = sys.argv[1], os.path.abspath(sys.argv[2])
    runner = sys.argv[3:]
    # The examples run in a folder of their own.
    if runner and "/" in runner[0]:
        runner[0] = os.path.abspath(runner[0])
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    failures = 0
    checked = 0
    state = {"status": 0}
    with tempfile.TemporaryDirectory() as work:
        for kind, name, body, start in blocks(readme):
            if kind == "file":
                with open(os.path.join(work, name), "w", encoding="utf-8",
                          newline="") as f:
                    f.write("\n".join(body) + "\n")
                continue
            f, n = run_example(body, start, host, runner, work, state)
            failures += f
            checked += n
    if checked == 0:
        print("no examples found in %s" % readme_path)
        return 1
    print("%d README example commands checked, %d differ" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
