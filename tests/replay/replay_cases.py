#!/usr/bin/env python3
"""Whole-game checks: scripts played by loopchase-replay, judged by what a
player would see on the screen, what the game keeps in its files, and the
numbers of the trace that the game's rules fix.

    replay_cases.py --replay BIN --source DIR CASE

Each case plays in a temporary directory of its own and removes it (set
LOOPCHASE_KEEP_REPLAY_DIRS=1 to keep it). Exit status 0 when every check of
the case holds, 1 otherwise.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources

from replay_command_line_cases import case_errors, case_seed_line
from replay_esc_credits_cases import case_credits, case_esc
from replay_golden import GOLDEN, case_golden
from replay_records import RECORDS, case_record
from replay_play_cases import case_back_to_title, case_escape_capture, case_maxrun, case_road
from replay_support import CheckFailed, Checker

CASES = {
    "road": case_road,
    "escape_capture": case_escape_capture,
    "maxrun": case_maxrun,
    "back_to_title": case_back_to_title,
    "esc": case_esc,
    "credits": case_credits,
    "errors": case_errors,
    "seed_line": case_seed_line,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--runner", action="append", default=[],
                        help="a program (then its arguments, one per --runner) that runs the replay program")
    parser.add_argument("--source", required=True, help="the top of the source tree")
    parser.add_argument("--regenerate", action="store_true",
                        help="golden and record cases: write the trace or the record instead")
    parser.add_argument("case", help=" ".join(list(CASES) + [f"golden:{name}" for name in GOLDEN] +
                                              [f"record:{name}" for name in RECORDS]))
    args = parser.parse_args()
    args.replay = args.runner + [os.path.abspath(args.replay)]
    args.source = os.path.abspath(args.source)
    c = Checker(args.case)
    try:
        if args.case.startswith("golden:"):
            case_golden(c, args, args.case.split(":", 1)[1], args.regenerate)
        elif args.case.startswith("record:"):
            case_record(c, args, args.case.split(":", 1)[1], args.regenerate)
        else:
            CASES[args.case](c, args)
    except CheckFailed as stop:
        if str(stop) not in c.failures:
            c.failures.append(str(stop))
        print(f"stopped: {stop}")
    for failure in c.failures:
        print(f"FAILED: {failure}")
    passed = c.count - len(c.failures)
    print(f"{args.case}: {passed} passed, {len(c.failures)} failed")
    return 0 if not c.failures and c.count > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
