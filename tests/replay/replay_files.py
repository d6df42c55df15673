#!/usr/bin/env python3
"""The files of whole games played by loopchase-replay: two games racing to
save in one directory, shots onto names that are no regular file, a trace
that cannot be written, a script that comes through a pipe, and the record
file a script's best line makes.

    replay_files.py --replay BIN --source DIR CASE

Exit status 0 when every check of the case holds, 1 otherwise.
"""

import os
import random
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from case_checks import run_case  # noqa: E402

SURVIVAL_OFFSET = 384
PROGRAM = "loopchase-replay: "


class Sandbox:
    """A temporary directory, removed afterwards."""

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="loopchase-replay-files-")
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.directory, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def script_path(args, name):
    return os.path.join(args.source, "tests", "replay", "scripts", name)


def survival_best(high_dat):
    if high_dat is None or len(high_dat) < SURVIVAL_OFFSET + 4:
        return None
    return struct.unpack_from("<i", high_dat, SURVIVAL_OFFSET)[0]


def run(args, argv, cwd, **kwargs):
    return subprocess.run([args.replay] + argv, cwd=cwd, capture_output=True, text=True, timeout=120, **kwargs)


# Two games in one directory ---------------------------------------------------

# Both play SURVIVAL with seed 1: road.script escapes with 3 rings,
# back_to_title.script with 2. Each saves its score over the empty record
# file it found at start-up.
HIGH, LOW = ("road.script", 3), ("back_to_title.script", 2)


def play_alone(args, script):
    """The record files a game leaves when it plays alone."""
    with Sandbox() as box:
        os.mkdir(box.path("game"))
        result = run(args, ["--seed", "1", "--dir", "game", script_path(args, script)], box.directory)
        if result.returncode != 0:
            raise RuntimeError(f"{script} alone: exit {result.returncode}: {result.stderr}")
        return read_bytes(box.path("game", "high.dat")), read_bytes(box.path("game", "high1.bmp"))


def case_race(c, args):
    """Many races of the two games, one started a moment after the other,
    each way round: the record file ends with the higher score, and the
    picture beside it is that game's own."""
    pictures = {}
    for script, score in (HIGH, LOW):
        high_dat, picture = play_alone(args, script)
        c.equal(survival_best(high_dat), score, f"{script} alone: best score")
        pictures[script] = picture
    c.check(pictures[HIGH[0]] != pictures[LOW[0]], "the two games' pictures differ")
    delays = random.Random(7)
    trials = 60
    for trial in range(trials):
        first, second = (HIGH, LOW) if trial % 2 == 0 else (LOW, HIGH)
        delay = delays.uniform(0.0, 0.006)
        with Sandbox() as box:
            for name in ("game", "a", "b"):
                os.mkdir(box.path(name))
            argv = lambda script: ["--seed", "1", "--dir", box.path("game"), script_path(args, script)]
            games = [subprocess.Popen([args.replay] + argv(first[0]), cwd=box.path("a"),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)]
            time.sleep(delay)
            games.append(subprocess.Popen([args.replay] + argv(second[0]), cwd=box.path("b"),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
            for game in games:
                game.wait(timeout=120)
                c.equal(game.returncode, 0, f"trial {trial}: exit status")
            where = f"trial {trial} ({first[0]} then {second[0]} after {delay * 1000:.2f} ms)"
            c.equal(survival_best(read_bytes(box.path("game", "high.dat"))), HIGH[1], f"{where}: best score")
            c.check(read_bytes(box.path("game", "high1.bmp")) == pictures[HIGH[0]],
                    f"{where}: the picture is not the one of the game with the best score")
            left = sorted(n for n in os.listdir(box.path("game")) if n.endswith(".tmp"))
            c.equal(left, [], f"{where}: temporary files left")


# Shots --------------------------------------------------------------------------

SHOT_SCRIPT = "0 mouse 600 100 0\n700 shot {target}\n720 shot after.bmp\n750 press esc\n"


def make_device(path):
    """A character device like /dev/null at `path`; False where none may be made."""
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        return True
    except (PermissionError, OSError):
        return False


def case_shots(c, args):
    """A shot writes a regular file or a new name; any other target, and a
    write that fails, is named with the script's line, left as it was, and
    the program ends with status 4 after playing the rest of the script."""
    targets = [
        # (what, set-up, target, written, check of the target afterwards)
        ("a pipe", lambda b: os.mkfifo(b.path("pipe")), "pipe", False,
         lambda b: stat.S_ISFIFO(os.lstat(b.path("pipe")).st_mode)),
        ("a directory", lambda b: os.mkdir(b.path("folder")), "folder", False,
         lambda b: os.path.isdir(b.path("folder")) and os.listdir(b.path("folder")) == []),
        ("a link to a pipe", lambda b: (os.mkfifo(b.path("pipe")), os.symlink("pipe", b.path("link"))), "link",
         False, lambda b: os.path.islink(b.path("link")) and stat.S_ISFIFO(os.lstat(b.path("pipe")).st_mode)),
        ("a device", lambda b: make_device(b.path("null")) or os.mkfifo(b.path("null")), "null", False,
         lambda b: not stat.S_ISREG(os.lstat(b.path("null")).st_mode)),
        ("a missing directory", lambda b: None, "no/such/shot.bmp", False,
         lambda b: not os.path.exists(b.path("no"))),
        ("a regular file", lambda b: b.write("old.bmp", "old"), "old.bmp", True,
         lambda b: os.path.getsize(b.path("old.bmp")) == 921654),
        ("a new name", lambda b: None, "new.bmp", True, lambda b: os.path.getsize(b.path("new.bmp")) == 921654),
    ]
    for what, set_up, target, written, still in targets:
        with Sandbox() as box:
            set_up(box)
            box.write("play.script", SHOT_SCRIPT.format(target=target))
            result = run(args, ["play.script"], box.directory)
            c.equal(result.returncode, 0 if written else 4, f"{what}: exit status")
            c.check(still(box), f"{what}: the target is not as it should be")
            c.check(os.path.getsize(box.path("after.bmp")) == 921654, f"{what}: the next shot was not taken")
            if written:
                c.equal(result.stderr, "", f"{what}: message")
            else:
                c.check(result.stderr.startswith(PROGRAM + "play.script:2: shot ") and target in result.stderr,
                        f"{what}: message {result.stderr!r} does not name play.script:2 and {target}")
            c.check(os.path.exists(box.path("high.dat")), f"{what}: the game did not play")


# The trace and the script -------------------------------------------------------

def case_trace(c, args):
    """A trace goes to a regular file or to standard output ("-"). Any other
    name (a device here) is refused before the game starts, with status 2;
    a trace that cannot be written ends the program with status 4 and a
    message once the game has played; the same play with a trace it can
    write ends with 0."""
    text = "0 mouse 600 100 0\n750 press esc\n"
    cases = [
        # (what, trace, standard output, status, message, the game played)
        ("/dev/full by name", "/dev/full", None, 2, "/dev/full: cannot write the trace: not a regular file", False),
        ("standard output on /dev/full", "-", "/dev/full", 4, "-: the trace could not be written", True),
        ("a file", "play.trace", None, 0, "", True),
    ]
    for what, trace, output, status, message, played in cases:
        with Sandbox() as box:
            box.write("play.script", text)
            with open(output or os.devnull, "wb") as out:
                result = subprocess.run([args.replay, "--trace", trace, "play.script"], cwd=box.directory,
                                        stdout=out, stderr=subprocess.PIPE, text=True, timeout=120)
            c.equal(result.returncode, status, f"{what}: exit status")
            c.equal(result.stderr.strip(), PROGRAM + message if message else "", f"{what}: message")
            c.equal(os.path.exists(box.path("high.dat")), played, f"{what}: the game played")


def case_pipe(c, args):
    """A script through a pipe plays as the same script from a file: the same
    trace and record files. A bad line in a piped script stops the program
    before the game starts."""
    road = script_path(args, "road.script")
    with open(road) as f:
        text = f.read()
    outcomes = []
    for how in ("file", "pipe"):
        with Sandbox() as box:
            os.mkdir(box.path("game"))
            argv = ["--seed", "1", "--dir", "game", "--trace", "play.trace"]
            if how == "file":
                result = run(args, argv + [road], box.directory)
            else:
                result = run(args, argv + ["/dev/stdin"], box.directory, input=text)
            c.equal(result.returncode, 0, f"{how}: exit status")
            outcomes.append((read_bytes(box.path("play.trace")), read_bytes(box.path("game", "high.dat"))))
    c.check(outcomes[0][0], "file: no trace")
    c.check(outcomes[0] == outcomes[1], "the piped script played differently from the file")

    with Sandbox() as box:
        os.mkdir(box.path("game"))
        bad = "0 mouse 600 100 0\n750 mouse 300 300 1\n# comment\n99999 bogus\n"
        result = run(args, ["--dir", "game", "/dev/stdin"], box.directory, input=bad)
        c.equal(result.returncode, 2, "bad piped line: exit status")
        c.check(result.stderr.startswith(PROGRAM + "/dev/stdin:4:"), f"bad piped line: message {result.stderr!r}")
        c.equal(os.listdir(box.path("game")), [], "bad piped line: the game started")


# The record file --------------------------------------------------------------

def record_file(survival):
    """high.dat as the game writes a SURVIVAL best score alone: 388 bytes."""
    return bytes(SURVIVAL_OFFSET) + struct.pack("<i", survival)


def case_best(c, args):
    """A best line makes the play directory's high.dat hold its scores
    before the game starts, only where there is none: back_to_title.script
    then banks 2 rings in SURVIVAL without a save (2 is no new best score),
    where without the line it saves them. A high.dat that is there is kept
    as it is, with one line on standard error when its scores are others."""
    with open(script_path(args, "back_to_title.script")) as f:
        text = f.read()
    with_best = text.replace("seed 1\n", "seed 1\nbest 0 2 0\n", 1)
    c.check(with_best != text, "back_to_title.script has no seed line to put the best line after")
    cases = [
        # (what, script, high.dat there before, high.dat after, a thumbnail saved, a message)
        ("an empty directory", with_best, None, record_file(2), False, False),
        ("no best line", text, None, record_file(2), True, False),
        ("a higher score there", with_best, record_file(9), record_file(9), False, True),
        ("the same score there", with_best, record_file(2), record_file(2), False, False),
    ]
    for what, script, before, after, saved, message in cases:
        with Sandbox() as box:
            os.mkdir(box.path("game"))
            if before is not None:
                with open(box.path("game", "high.dat"), "wb") as f:
                    f.write(before)
            box.write("play.script", script)
            result = run(args, ["--dir", "game", "play.script"], box.directory)
            c.equal(result.returncode, 0, f"{what}: exit status")
            c.equal(read_bytes(box.path("game", "high.dat")), after, f"{what}: high.dat")
            c.equal(os.path.exists(box.path("game", "high1.bmp")), saved, f"{what}: a thumbnail saved")
            c.check(not os.path.exists(box.path("high.dat")), f"{what}: high.dat outside the play directory")
            lines = result.stderr.splitlines()
            if message:
                c.check(len(lines) == 1 and lines[0].startswith(PROGRAM + "high.dat ") and "(0 2 0)" in lines[0],
                        f"{what}: message {result.stderr!r}")
            else:
                c.equal(result.stderr, "", f"{what}: message")


def autopilot_expectation(text):
    """The frames and each mode's best score that the autopilot's comments
    say its script plays: the mode of its command line, the frame of each
    run's end and the streak best there."""
    mode = re.search(r"--mode (\w+)", text).group(1)
    runs = re.findall(r"^# run \d+: \w+ at frame (\d+), .*streak_best (\d+)$", text, re.MULTILINE)
    return sum(int(frame) for frame, _ in runs), {mode: max(int(best) for _, best in runs)}


def read_summary(path):
    with open(path) as f:
        return dict(line.split(" ") for line in f.read().splitlines())


def case_summary(c, args):
    """--summary writes the frames played and each played mode's best score,
    as the autopilot that made each example script counted them; it is
    written only when the game ends, and a summary that cannot be opened is
    a bad command line. --no-shots refuses a script with a shot before the
    game starts."""
    names = sorted(n for n in os.listdir(os.path.join(args.source, "tests/replay/scripts")) if n.endswith(".script"))
    # The autopilot's scripts, whose comments count what they play (the long
    # regression records are several games, made otherwise).
    texts = {}
    for name in names:
        with open(script_path(args, name)) as f:
            text = f.read()
        if text.startswith("# made by: tools/autopilot.py "):
            texts[name] = text
    c.check(len(texts) >= 4, f"the autopilot's example scripts: {sorted(texts)}")
    for name, text in texts.items():
        frames, best = autopilot_expectation(text)
        with Sandbox() as box:
            result = run(args, ["--summary", "summary", script_path(args, name)], box.directory)
            c.equal(result.returncode, 0, f"{name}: exit status")
            summary = read_summary(box.path("summary"))
            c.equal(int(summary.pop("frames")), frames, f"{name}: frames")
            c.check(int(summary.pop("time_ms")) > 0, f"{name}: time_ms")
            c.equal({mode: int(score) for mode, score in summary.items()}, best, f"{name}: best scores")
    with Sandbox() as box:
        result = run(args, ["--summary", "summary", "--limit", "1000", script_path(args, "road.script")], box.directory)
        c.equal(result.returncode, 3, "at the limit: exit status")
        c.check(not os.path.exists(box.path("summary")) or read_bytes(box.path("summary")) == b"",
                "at the limit: no summary")
        result = run(args, ["--summary", box.path("no", "summary"), script_path(args, "road.script")], box.directory)
        c.equal(result.returncode, 2, "a summary that cannot be opened: exit status")
    with Sandbox() as box:
        with open(script_path(args, "road.script")) as f:
            shot_line = next(i for i, line in enumerate(f, 1) if " shot " in line)
        result = run(args, ["--no-shots", "--summary", "summary", script_path(args, "road.script")], box.directory)
        c.equal(result.returncode, 2, "--no-shots: exit status")
        c.check(result.stderr.strip().endswith(f"road.script:{shot_line}: a shot, and --no-shots takes none"),
                f"--no-shots: message {result.stderr!r}")
        c.equal(sorted(os.listdir(box.directory)), [], "--no-shots: nothing written")


CASES = {"summary": case_summary, "best": case_best, "race": case_race, "shots": case_shots, "trace": case_trace, "pipe": case_pipe}


def main():
    return run_case(__doc__.splitlines()[0], CASES, ('replay', 'source'))


if __name__ == "__main__":
    sys.exit(main())
