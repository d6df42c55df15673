#!/usr/bin/env python3
"""Tries small changes of the game's rules against the tests, one at a time.

    tools/mutation_trial.py [--jobs N] [--only TEXT] [--list FILE] [--keep] [--records-only]

Each change of the list (tools/mutations.txt by default) is made in a copy of
the tree, which is built (release) and tested: first the unit tests of the
game, the screens and the records, then, when they all pass, the whole-game
tests (`ctest -L replay`); with --records-only the regression records
alone, to see what they catch by themselves. A change that no test notices
survives; the report names, for every change, the first tests that failed.

This is a tool for whoever writes tests, not a test: nothing in CI runs it.
A full trial of the list takes about a quarter of an hour with two copies
building side by side (--jobs 2, three build jobs each).

The list has one change per block: a line `FILE` (relative to the top of
the tree), a line `- OLD` and a line `+ NEW`, where OLD must occur exactly
once in the file; `\\n` in OLD and NEW stands for a line break (for changes
of order). Lines starting with `#` are comments.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNIT_PROGRAMS = ["tests/game/game_tests", "tests/screens/screens_tests", "tests/records/records_tests"]
TARGETS = [os.path.basename(p) for p in UNIT_PROGRAMS] + ["loopchase-replay"]
UNIT_TIMEOUT = 60  # seconds; the unit programs take well under one
WHOLE_GAME_TIMEOUT = 120  # seconds per whole-game test


def read_list(path):
    changes, current = [], None
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("- "):
                current["old"] = line[2:].replace("\\n", "\n")
            elif line.startswith("+ "):
                current["new"] = line[2:].replace("\\n", "\n")
                changes.append(current)
            else:
                current = {"file": line.strip(), "line": number}
    return changes


def make_copy(work):
    """A copy of the tree without its build folders, configured for release."""
    copy = os.path.join(work, "tree")
    shutil.copytree(TOP, copy, ignore=shutil.ignore_patterns("build", ".git"))
    subprocess.run(["cmake", "--preset", "release", "-DLOOPCHASE_BENCH=OFF"], cwd=copy, check=True,
                   stdout=subprocess.DEVNULL)
    return copy


def build(copy, jobs):
    result = subprocess.run(["cmake", "--build", "build/release", "-j", str(jobs), "--target", *TARGETS],
                            cwd=copy, capture_output=True, text=True)
    return result.returncode == 0


def failing_unit_tests(copy):
    """The failed tests of the unit programs; a program that hangs or dies
    counts as one failure of its own."""
    failed = []
    for program in UNIT_PROGRAMS:
        name = os.path.basename(program)
        try:
            result = subprocess.run([os.path.join(copy, "build/release", program), "--gtest_brief=1"],
                                    cwd=os.path.join(copy, "build/release", os.path.dirname(program)),
                                    capture_output=True, text=True, timeout=UNIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            failed.append(f"{name} (hangs)")
            continue
        found = re.findall(r"^\[  FAILED  \] (\S+\.\S+)", result.stdout, re.M)
        if result.returncode != 0 and not found:
            found = [f"{name} (ends with status {result.returncode})"]
        failed += found
    return sorted(set(failed))


def failing_whole_game_tests(copy, jobs, names=None):
    which = ["-R", names] if names else ["-L", "replay"]
    result = subprocess.run(["ctest", "--test-dir", "build/release", *which, "-j", str(jobs),
                             "--timeout", str(WHOLE_GAME_TIMEOUT)], cwd=copy, capture_output=True, text=True)
    tail = result.stdout.partition("The following tests FAILED:")[2]
    return re.findall(r"^\s*\d+ - (\S+) \(", tail, re.M)


def verdict(copy, jobs, records_only=False):
    if not build(copy, jobs):
        return "does not build", []
    if records_only:
        failed = failing_whole_game_tests(copy, jobs, "replay_record")
    else:
        failed = failing_unit_tests(copy) or failing_whole_game_tests(copy, jobs)
    return ("caught" if failed else "SURVIVES"), failed


def try_changes(changes, jobs, keep, records_only):
    work = tempfile.mkdtemp(prefix="loopchase-mutation-")
    try:
        copy = make_copy(work)
        status, failed = verdict(copy, jobs, records_only)
        if failed or status != "SURVIVES":
            return [(None, f"the unchanged tree fails: {status} {failed}", [])]
        results = []
        for change in changes:
            path = os.path.join(copy, change["file"])
            with open(path) as f:
                original = f.read()
            if original.count(change["old"]) != 1:
                results.append((change, "not found once", []))
                continue
            with open(path, "w") as f:
                f.write(original.replace(change["old"], change["new"]))
            results.append((change, *verdict(copy, jobs, records_only)))
            with open(path, "w") as f:
                f.write(original)
            print(f"{results[-1][1]:>14}  {change['file']}: {change['old'].strip()[:60]}", file=sys.stderr)
        return results
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jobs", type=int, default=2, help="copies tried side by side")
    parser.add_argument("--only", help="only the changes whose file or text holds this")
    parser.add_argument("--list", default=os.path.join(TOP, "tools", "mutations.txt"))
    parser.add_argument("--keep", action="store_true", help="keep the copies")
    parser.add_argument("--records-only", action="store_true",
                        help="only the regression records judge (what they catch on their own)")
    args = parser.parse_args()
    changes = read_list(args.list)
    if args.only:
        changes = [c for c in changes if args.only in c["file"] or args.only in c["old"]]
    shares = [changes[i::args.jobs] for i in range(args.jobs)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = [r for part in pool.map(lambda s: try_changes(s, 3, args.keep, args.records_only), shares) for r in part]
    survivors = 0
    for change, status, failed in sorted(results, key=lambda r: r[0]["line"] if r[0] else 0):
        if change is None:
            print(status)
            continue
        survivors += status == "SURVIVES"
        old = change["old"].strip().replace("\n", " / ")
        new = change["new"].strip().replace("\n", " / ")
        caught_by = ", ".join(failed[:3]) + (f" (+{len(failed) - 3})" if len(failed) > 3 else "")
        print(f"{status:>14}  {change['file']}: {old} -> {new}  {caught_by}")
    print(f"{len(results)} changes, {survivors} survive")
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
