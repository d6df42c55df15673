#!/usr/bin/env python3
"""The rules version goes with the golden traces: the game's rules_version
(src/shell/game.h) must be the last version listed in
tests/replay/golden/rules.txt, and the golden traces must be the ones
listed under it, byte for byte (by their SHA-256).

    rules_version.py --source DIR
"""

import argparse
import hashlib
import os
import re
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    with open(os.path.join(args.source, "src", "shell", "game.h")) as f:
        found = re.search(r"constexpr int rules_version = (\d+);", f.read())
    if not found:
        print("FAIL no rules_version in src/shell/game.h")
        return 1
    game_rules = int(found.group(1))
    golden = os.path.join(args.source, "tests", "replay", "golden")
    listed = {}
    with open(os.path.join(golden, "rules.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                version, name, digest = line.split()
                listed.setdefault(int(version), {})[name] = digest
    failures = []
    if max(listed) != game_rules:
        failures.append(f"the game plays rules version {game_rules}, rules.txt lists {max(listed)} last")
    expected = listed.get(game_rules, {})
    traces = sorted(n for n in os.listdir(golden) if n.endswith(".trace"))
    if sorted(expected) != traces:
        failures.append(f"rules version {game_rules} lists {sorted(expected)}, the golden traces are {traces}")
    for name in traces:
        with open(os.path.join(golden, name), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        if expected.get(name) != digest:
            failures.append(f"{name} changed under rules version {game_rules}: raise rules_version "
                            "(src/shell/game.h) and list the new traces in rules.txt")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
