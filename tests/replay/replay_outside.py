#!/usr/bin/env python3
"""loopchase-replay against what others hand it: a script's shots aimed at
the record files or out of the play folder, a very long shot name, traces
into a pipe nobody reads, a terminal, or a pipe closed early, a script read
from a terminal, a script whose last line is cut off, a limit on the address
space, and --help and --version.

    replay_outside.py --replay BIN --source DIR CASE

Exit status 0 when every check of the case holds, 1 otherwise.
"""

import os
import pty
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from case_checks import run_case  # noqa: E402

PROGRAM = "loopchase-replay: "
PICTURE_BYTES = 921654  # a 640 x 480 shot: 54 bytes of headers, 1920 bytes a row
QUICK = "0 mouse 600 100 0\n750 press esc\n"


class Sandbox:
    """A temporary directory, removed afterwards."""

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="loopchase-replay-outside-")
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.directory, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def write(self, name, data):
        with open(self.path(name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
        return self.path(name)

    def read(self, *names):
        try:
            with open(self.path(*names), "rb") as f:
                return f.read()
        except OSError:
            return None


def run(args, argv, cwd, timeout=60, **kwargs):
    """The replay's outcome; a replay still running at the timeout is killed
    and counts as status None."""
    try:
        return subprocess.run([args.replay] + argv, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                              **kwargs)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(argv, None, "", "(killed at the timeout)")


def script_path(args, name):
    return os.path.join(args.source, "tests", "replay", "scripts", name)


# Shots --------------------------------------------------------------------------

RECORD = bytes(384) + b"\x05\x00\x00\x00"  # a SURVIVAL best score of 5


def case_shots(c, args):
    """A shot takes only a plain name in the play folder: a record file's
    name, a path, a hidden name, a link or another name of a record file is
    refused in one line with the script's line, nothing is written, and the
    rest of the script plays (status 4). The next shot lands in the play
    folder given by --dir, not where the program started."""
    refused = [
        # (what, shot name, set-up in the play folder)
        ("the record file", "high.dat", None),
        ("a thumbnail", "high1.bmp", None),
        ("out of the folder", "../escaped.bmp", None),
        ("an absolute path", "{root}/absolute.bmp", None),
        ("into a sub-folder", "sub/inner.bmp", lambda b: os.mkdir(b.path("game", "sub"))),
        ("a hidden name", ".high.dat.1.1.tmp", None),
        ("a link to the record file", "linked.bmp", lambda b: os.symlink("high.dat", b.path("game", "linked.bmp"))),
        ("a dangling link", "dangling.bmp", lambda b: os.symlink("nowhere", b.path("game", "dangling.bmp"))),
        ("a hard link to the record file", "hard.bmp",
         lambda b: os.link(b.path("game", "high.dat"), b.path("game", "hard.bmp"))),
        ("a control character", "bell\x07.bmp", None),
    ]
    for what, name, set_up in refused:
        with Sandbox() as box:
            os.mkdir(box.path("game"))
            box.write(os.path.join("game", "high.dat"), RECORD)
            if set_up:
                set_up(box)
            name = name.format(root=box.directory)
            box.write("play.script", f"0 mouse 600 100 0\n700 shot {name}\n720 shot after.bmp\n750 press esc\n")
            before = sorted(os.listdir(box.directory)), sorted(os.listdir(box.path("game")))
            result = run(args, ["--dir", "game", "play.script"], box.directory)
            c.equal(result.returncode, 4, f"{what}: exit status")
            lines = result.stderr.splitlines()
            c.check(len(lines) == 1 and lines[0].startswith(PROGRAM + "play.script:2: shot "),
                    f"{what}: message {result.stderr!r}")
            c.equal(box.read("game", "high.dat"), RECORD, f"{what}: high.dat")
            c.equal(len(box.read("game", "after.bmp") or b""), PICTURE_BYTES, f"{what}: the next shot")
            after = sorted(os.listdir(box.directory)), sorted(set(os.listdir(box.path("game"))) - {"after.bmp"})
            c.equal(after, before, f"{what}: the files")


def case_long_name(c, args):
    """A shot of 250 characters (the file system allows 255) is written
    under that name, and leaves no temporary file."""
    name = "s" * 246 + ".bmp"
    with Sandbox() as box:
        box.write("play.script", f"0 mouse 600 100 0\n700 shot {name}\n750 press esc\n")
        result = run(args, ["play.script"], box.directory)
        c.equal(result.returncode, 0, "exit status")
        c.equal(result.stderr, "", "message")
        c.equal(len(box.read(name) or b""), PICTURE_BYTES, "the shot")
        c.equal(sorted(os.listdir(box.directory)), sorted(["play.script", "high.dat", name]), "the files")


# Traces and scripts that are no regular files ---------------------------------------

def case_no_regular_file(c, args):
    """A trace into a pipe nobody reads or into a terminal nobody reads is
    refused at once in one line, with status 2, before the game starts."""
    controller, terminal = pty.openpty()
    try:
        for what, make in (("a pipe nobody reads", lambda b: os.mkfifo(b.path("trace")) or b.path("trace")),
                           ("an unread terminal", lambda b: os.ttyname(terminal))):
            with Sandbox() as box:
                box.write("play.script", QUICK)
                trace = make(box)
                started = time.monotonic()
                result = run(args, ["--trace", trace, "play.script"], box.directory, timeout=20)
                c.equal(result.returncode, 2, f"{what}: exit status")
                c.check(time.monotonic() - started < 10, f"{what}: the refusal took too long")
                c.equal(result.stderr, f"{PROGRAM}{trace}: cannot write the trace: not a regular file\n",
                        f"{what}: message")
                c.check(not os.path.exists(box.path("high.dat")), f"{what}: the game started")
    finally:
        os.close(controller)
        os.close(terminal)


def case_closed_pipe(c, args):
    """A trace to standard output whose reader goes after one line: the game
    plays to its end and saves its record (road.script banks 3 rings in
    SURVIVAL), and the program ends as for any trace it cannot write."""
    with Sandbox() as box:
        os.mkdir(box.path("game"))
        replay = subprocess.Popen([args.replay, "--seed", "1", "--dir", "game", "--trace", "/dev/stdout",
                                   script_path(args, "road.script")], cwd=box.directory, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        first = replay.stdout.readline()
        replay.stdout.close()
        try:
            _, err = replay.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            replay.kill()
            _, err = replay.communicate()
        c.check(first.startswith(b"1 1 1 "), f"first line {first!r}")
        c.equal(replay.returncode, 4, "exit status")
        c.equal(err.decode(), PROGRAM + "/dev/stdout: the trace could not be written\n", "message")
        record = box.read("game", "high.dat") or b""
        c.equal(record[384:388], b"\x03\x00\x00\x00", "the SURVIVAL best score saved")
        c.check(os.path.exists(box.path("game", "high1.bmp")), "the thumbnail saved")


def terminal_of(process_id):
    """The controlling terminal's device number of a process, 0 for none."""
    with open(f"/proc/{process_id}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[4])


def opened_files(process_id):
    """The process's open files: name -> the flags of its descriptor."""
    files = {}
    for descriptor in os.listdir(f"/proc/{process_id}/fd"):
        try:
            name = os.readlink(f"/proc/{process_id}/fd/{descriptor}")
            with open(f"/proc/{process_id}/fdinfo/{descriptor}") as f:
                flags = next(int(line.split()[1], 8) for line in f if line.startswith("flags:"))
            files[name] = flags
        except (OSError, StopIteration):
            pass
    return files


def case_terminal_script(c, args):
    """A script read from a terminal by a process of its own session does not
    make that terminal its controlling terminal, is not left open for another
    program (close-on-exec), and plays as from a file."""
    controller, terminal = pty.openpty()
    name = os.ttyname(terminal)
    try:
        with Sandbox() as box:
            replay = subprocess.Popen([args.replay, name], cwd=box.directory, start_new_session=True,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.close(terminal)
            terminal = -1
            held = flags = None
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and replay.poll() is None and held is None:
                time.sleep(0.1)
                flags = opened_files(replay.pid).get(name)
                if flags is not None:
                    held = terminal_of(replay.pid)
            c.equal(held, 0, "the controlling terminal of the replay")
            c.check(flags is not None and flags & os.O_CLOEXEC, f"the script's descriptor flags {flags!r}")
            os.write(controller, QUICK.encode() + b"\x04")
            try:
                replay.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                replay.kill()
                replay.communicate()
            c.equal(replay.returncode, 0, "exit status")
            c.check(os.path.exists(box.path("high.dat")), "the game did not play")
    finally:
        os.close(controller)
        if terminal >= 0:
            os.close(terminal)


# A cut recording ------------------------------------------------------------------

def case_cut_line(c, args):
    """A last line without its end of line that does not read as a line is
    cut off: the game plays up to the line before, with one line that says
    so. A last line that reads, end of line or none, is played."""
    whole = "seed 7\n0 mouse 600 100 0\n750 press esc\n"
    cases = [
        # (what, script, status, message)
        ("cut in a word", whole + "900 mou", 0, "play.script:4: the last line is cut off; the game plays up to line 3"),
        ("cut in a number", whole + "9", 0, "play.script:4: the last line is cut off; the game plays up to line 3"),
        ("whole", whole, 0, ""),
        ("the last line readable without its end", whole[:-1], 0, ""),
        ("a bad line before the end", whole + "900 mou\n", 2, "play.script:4: unknown event 'mou'"),
    ]
    with Sandbox() as box:
        box.write("play.script", whole)
        reference = run(args, ["--trace", "play.trace", "play.script"], box.directory)
        c.equal(reference.returncode, 0, "the whole script: exit status")
        expected_trace = box.read("play.trace")
    for what, text, status, message in cases:
        with Sandbox() as box:
            box.write("play.script", text)
            result = run(args, ["--trace", "play.trace", "play.script"], box.directory)
            c.equal(result.returncode, status, f"{what}: exit status")
            c.equal(result.stderr, PROGRAM + message + "\n" if message else "", f"{what}: message")
            if status == 0:
                c.equal(box.read("play.trace"), expected_trace, f"{what}: the trace")


# Memory ---------------------------------------------------------------------------

def limited(megabytes):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (megabytes << 20, megabytes << 20))
    return set_limit


def case_memory(c, args):
    """With little address space the trace is written without a thread of its
    own (12 MB: the same trace as without a limit); with less still the
    program ends with a message and status 5, never by an uncaught
    exception."""
    with Sandbox() as box:
        box.write("play.script", QUICK)
        reference = run(args, ["--trace", "free.trace", "play.script"], box.directory)
        c.equal(reference.returncode, 0, "no limit: exit status")
        os.remove(box.path("high.dat"))
        result = run(args, ["--trace", "limited.trace", "play.script"], box.directory, preexec_fn=limited(12))
        c.equal((result.returncode, result.stderr), (0, ""), "12 MB: exit status and message")
        c.check(box.read("limited.trace") == box.read("free.trace"), "12 MB: the trace differs")
        for megabytes in (6, 8):
            result = run(args, ["--trace", "tiny.trace", "play.script"], box.directory,
                         preexec_fn=limited(megabytes))
            outcome = (result.returncode, result.stderr)
            c.check(outcome in ((0, ""), (5, PROGRAM + "out of memory\n")), f"{megabytes} MB: {outcome!r}")


# The command line -----------------------------------------------------------------

def case_help(c, args):
    """--help prints the usage with every option on standard output and
    --version the version, both with status 0 and nothing on standard error."""
    with Sandbox() as box:
        result = run(args, ["--help"], box.directory)
        c.equal((result.returncode, result.stderr), (0, ""), "--help: exit status and message")
        for option in ("--seed", "--dir", "--shots", "--trace", "--limit", "--help", "--version"):
            c.check(option in result.stdout, f"--help does not list {option}")
        result = run(args, ["--version"], box.directory)
        c.equal((result.returncode, result.stderr), (0, ""), "--version: exit status and message")
        c.check(result.stdout.startswith("loopchase-replay ") and result.stdout.count("\n") == 1
                and result.stdout.split()[1][0].isdigit(), f"--version: {result.stdout!r}")
        c.equal(os.listdir(box.directory), [], "a game played")


CASES = {"shots": case_shots, "long_name": case_long_name, "no_regular_file": case_no_regular_file,
         "closed_pipe": case_closed_pipe, "terminal_script": case_terminal_script, "cut_line": case_cut_line,
         "memory": case_memory, "help": case_help}


def main():
    return run_case(__doc__.splitlines()[0], CASES, ('replay', 'source'))


if __name__ == "__main__":
    sys.exit(main())
