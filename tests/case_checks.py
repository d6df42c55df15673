"""What the case-by-case test programs share: a list of failed checks, and a
main that runs one named case with the programs' paths made absolute."""

import argparse
import os


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
        return bool(condition)

    def equal(self, got, expected, message):
        return self.check(got == expected, f"{message}: got {got!r}, expected {expected!r}")


def run_case(description, cases, paths):
    """Runs the case named on the command line, with --PATH for each name
    in paths; prints each failure and returns the exit status."""
    parser = argparse.ArgumentParser(description=description)
    for name in paths:
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("case", choices=sorted(cases))
    args = parser.parse_args()
    for name in paths:
        setattr(args, name, os.path.abspath(getattr(args, name)))
    c = Checks()
    cases[args.case](c, args)
    for failure in c.failures:
        print("FAILED:", failure)
    print(f"{args.case}: {'ok' if not c.failures else f'{len(c.failures)} failures'}")
    return 0 if not c.failures else 1
