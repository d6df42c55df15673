"""The golden traces: the whole trace of a fixed seed and script, byte for
byte, against the one kept under golden/."""

import difflib
import os

from replay_rules import script
from replay_support import Sandbox, play


GOLDEN = {
    "survival": "road.script",
    "escape": "escape_capture.script",
    "maxrun": "maxrun.script",
}


def golden_path(args, name):
    return os.path.join(args.source, "tests", "replay", "golden", f"{name}.trace")


def case_golden(c, args, name, regenerate=False):
    """The whole trace of a fixed seed and script, byte for byte."""
    text = script(args, GOLDEN[name])
    with Sandbox() as box:
        played = play(args.replay, text, box.directory)
        c.equal(played.status, 0, "exit status")
        trace = played.read("play.trace").decode()
    if regenerate:
        with open(golden_path(args, name), "w") as f:
            f.write(trace)
        print(f"wrote {golden_path(args, name)}")
        return
    with open(golden_path(args, name)) as f:
        golden = f.read()
    if trace != golden:
        diff = list(difflib.unified_diff(golden.splitlines(), trace.splitlines(), "golden", "played",
                                         lineterm="", n=1))
        c.check(False, f"the trace differs from {GOLDEN[name]}'s golden trace:\n" + "\n".join(diff[:20]))
    else:
        c.check(True, "the trace is the golden one")
