"""The regression records: long play of every mode, kept compactly.

A record is what the game did with a script, recorded, not reasoned: the
digest of every block of 250 trace lines, of every shot the script takes and
of the record files each session leaves. Any change in how the game plays,
draws or keeps its records shows up as a digest that differs, and the first
one names where: the session, the block of trace lines with its first run
and frame, or the shot or file.

The play comes from tools/make_rule_script.py (scripts/long_*.script, games
of several sessions in one directory, each starting with the records the one
before left) and, for the swarm at its cap of 300 chasers, from
bench/make_cap_script.py, whose script is made afresh and is part of the
record by its digest. When a change of play is meant, make the records again:

    tests/replay/replay_cases.py --replay build/release/tools/loopchase-replay \\
        --source . --regenerate record:NAME

and say in the commit why the play changed.
"""

import glob
import hashlib
import os
import subprocess
import sys

from replay_support import Sandbox, play

BLOCK = 250  # trace lines per digest
CAP_SCRIPT = ("bench/make_cap_script.py", "430", "20", "1")  # 430 dashes up to the cap, 20 at it
RECORD_FILES = ("high.dat", "high0.bmp", "high1.bmp", "high2.bmp")
RECORDS = {
    "escape": "long_escape.script",
    "survival": "long_survival.script",
    "maxrun": "long_maxrun.script",
    "cap": None,
}


def digest(data):
    return hashlib.sha256(data).hexdigest()[:16]


def record_path(args, name):
    return os.path.join(args.source, "tests", "replay", "records", f"{name}.record")


def script_text(args, name):
    if RECORDS[name] is None:
        generator, *arguments = CAP_SCRIPT
        return subprocess.run([sys.executable, os.path.join(args.source, generator), *arguments],
                              check=True, capture_output=True, text=True).stdout
    with open(os.path.join(args.source, "tests", "replay", "scripts", RECORDS[name])) as f:
        return f.read()


def sessions(text):
    """A script's games: the parts that each begin with a "# session" line
    (the whole script when it has none)."""
    parts = [[]]
    for line in text.splitlines(keepends=True):
        if line.startswith("# session") and any(not l.startswith("#") for l in parts[-1]):
            parts.append([])
        parts[-1].append(line)
    return ["".join(part) for part in parts]


def time_limit(script):
    """A minute of the virtual clock after the script's last event: a game
    that a change keeps from ending stops there (exit status 3)."""
    last = 0.0
    for line in script.splitlines():
        words = line.split()
        if words and not line.startswith("#") and words[0] != "seed":
            last = max(last, float(words[0]))
    return f"{last + 60_000:.3f}"


def trace_entries(session, trace):
    entries = []
    lines = trace.splitlines(keepends=True)
    for start in range(0, len(lines), BLOCK):
        words = lines[start].split()
        block = "".join(lines[start:start + BLOCK]).encode()
        entries.append((f"session {session} trace {start + 1} run {words[0]} frame {words[2]}", digest(block)))
    entries.append((f"session {session} trace lines", str(len(lines))))
    return entries


def played_entries(args, text):
    """What the game does with the script: (what, digest) in order."""
    entries = [("script", digest(text.encode()))]
    with Sandbox() as box:
        trace_path = os.path.join(box.directory, "play.trace")
        for session, part in enumerate(sessions(text), 1):
            played = play(args.replay, part, box.directory, trace=False,
                          extra_args=["--trace", trace_path, "--limit", time_limit(part)])
            entries.append((f"session {session} exit status", str(played.status)))
            with open(trace_path) as f:
                entries += trace_entries(session, f.read())
            os.remove(trace_path)
            shots = sorted(p for p in glob.glob(os.path.join(box.directory, "*.bmp"))
                           if os.path.basename(p) not in RECORD_FILES)
            for path in shots:
                with open(path, "rb") as f:
                    entries.append((f"session {session} shot {os.path.basename(path)}", digest(f.read())))
                os.remove(path)
            for name in RECORD_FILES:
                if os.path.exists(played.path(name)):
                    entries.append((f"session {session} file {name}", digest(played.read(name))))
    return entries


def read_record(path):
    entries = []
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                what, _, value = line.rstrip("\n").rpartition(" ")
                entries.append((what, value))
    return entries


def write_record(path, name, entries):
    with open(path, "w") as f:
        f.write(f"# The regression record of {RECORDS[name] or ' '.join(CAP_SCRIPT)}: what the game did\n"
                "# with it, kept as digests (tests/replay/replay_records.py). A record, not an\n"
                "# expectation worked from the rules: make it again when a change of play is meant.\n")
        for what, value in entries:
            f.write(f"{what} {value}\n")


def difference(expected, played):
    """The first entry that differs, in words."""
    words = expected[0].split()
    if len(words) == 8 and words[2] == "trace":
        first = int(words[3])
        return (f"game {words[1]}: trace lines {first} to {first + BLOCK - 1} differ; in the record they begin "
                f"at run {words[5]}, frame {words[7]} (played: \"{played[0]}\")")
    return f"kept \"{' '.join(expected)}\", played \"{' '.join(played)}\""


def case_record(c, args, name, regenerate=False):
    """Long play of a mode, its trace, shots and record files against the
    digests kept under records/."""
    text = script_text(args, name)
    entries = played_entries(args, text)
    if regenerate:
        write_record(record_path(args, name), name, entries)
        print(f"wrote {record_path(args, name)}")
        return
    kept = read_record(record_path(args, name))
    for played, expected in zip(entries, kept):
        if played != expected:
            c.check(False, f"records/{name}.record: {difference(expected, played)}")
            return
    c.equal(len(entries), len(kept), "entries of the record")
    c.check(True, f"{len(entries)} entries as kept")
