"""The replay program's own answers: bad command lines, missing or malformed
scripts, the limit of the virtual clock, --dir, and the script's seed line."""

import os
import subprocess

from replay_rules import script
from replay_support import Sandbox, play, replay_command, runs_of


def run_replay_alone(args, box, argv, script_text=None, name="play.script"):
    if script_text is not None:
        with open(os.path.join(box.directory, name), "w") as f:
            f.write(script_text)
    return subprocess.run(replay_command(args.replay) + argv, cwd=box.directory, capture_output=True, text=True,
                          timeout=600)


def case_errors(c, args):
    """The replay program's own answers to a bad command line, a missing or
    malformed script, and a game that outlives the limit."""
    program = "loopchase-replay: "
    good = "0 mouse 600 100 0\n750 press esc\n"
    command_lines = [
        ("unknown option", ["--bogus", "play.script"], "unknown option --bogus"),
        ("no script", [], "no script given"),
        ("two scripts", ["play.script", "play.script"], "only one script"),
        ("seed without a value", ["play.script", "--seed"], "--seed needs a value"),
        ("seed not a number", ["--seed", "abc", "play.script"], "--seed wants a number"),
        ("negative limit", ["--limit", "-5", "play.script"], "--limit wants a number of milliseconds"),
        ("missing script", ["nothing-here.script"], "nothing-here.script: cannot read the script"),
        ("directory that is not there", ["--dir", "no/such/dir", "play.script"], "no/such/dir: cannot enter"),
    ]
    for what, argv, message in command_lines:
        with Sandbox() as box:
            result = run_replay_alone(args, box, argv, good)
            c.equal(result.returncode, 2, f"{what}: exit status")
            c.check(result.stderr.startswith(program) and message in result.stderr,
                    f"{what}: message {result.stderr!r} lacks {message!r}")

    malformed = [
        ("not a time", "abc mouse 1 2 0"),
        ("X beyond the screen", "100 mouse 640 0 0"),
        ("Y beyond the screen", "100 mouse 0 480 0"),
        ("button mask beyond 7", "100 mouse 0 0 8"),
        ("too few mouse values", "100 mouse 1 2"),
        ("unknown event", "100 jump"),
        ("unknown key", "100 press nokey"),
        ("shot without a file", "100 shot"),
        ("time without an event", "100"),
        ("time going back", "10 mouse 1 1 0"),
        ("negative time", "-5 mouse 1 1 0"),
    ]
    for what, bad_line in malformed:
        with Sandbox() as box:
            text = "# a comment\n50 mouse 600 100 0\n" + bad_line + "\n750 press esc\n"
            result = run_replay_alone(args, box, ["bad.script"], text, "bad.script")
            c.equal(result.returncode, 2, f"{what}: exit status")
            c.check(result.stderr.startswith(program + "bad.script:3:"),
                    f"{what}: message {result.stderr!r} does not name bad.script:3")

    limits = [
        # (what, argv, script, expected message)
        ("limit given", ["--limit", "5000"], "0 mouse 600 100 0\n", "the game was still running at 5000 ms"),
        ("limit with a fraction", ["--limit", "1234.5"], "0 mouse 600 100 0\n",
         "the game was still running at 1234.500 ms"),
        ("default limit", [], "1000 mouse 600 100 0\n", "the game was still running at 601000 ms"),
    ]
    for what, argv, text, message in limits:
        with Sandbox() as box:
            result = run_replay_alone(args, box, argv + ["play.script"], text)
            c.equal(result.returncode, 3, f"{what}: exit status")
            c.equal(result.stderr.strip(), program + message, f"{what}: message")

    # A run left waiting on the results screen also runs into the limit, and
    # the trace holds every frame before it: those that the same run, played
    # on to the end of the game, has before the limit.
    text = "# seed 3\n0 mouse 600 100 0\n750 mouse 300 300 1\n770 mouse 300 300 0\n"
    with Sandbox() as box:
        played = play(args.replay, text, box.directory, extra_args=["--limit", "20000"])
    with Sandbox() as box:
        ended = play(args.replay, text + "21000 press esc\n21500 press esc\n", box.directory)
    c.equal(played.status, 3, "results screen at the limit: exit status")
    c.check(played.trace and played.trace[-1]["end_code"] == 0, "results screen at the limit: trace")
    c.equal(ended.status, 0, "the same run played to the end: exit status")
    before_limit = [frame for frame in runs_of(ended.trace)[0] if frame["t"] < 20000] if ended.trace else []
    c.check(before_limit and played.trace == before_limit,
            "results screen at the limit: the trace holds every frame of the run")

    # The game's files and the shots go to --dir; --shots takes the shots elsewhere.
    for shots_args, shots_folder in (([], "game"), (["--shots", "pictures"], "pictures")):
        with Sandbox() as box:
            game_dir = box.subdirectory("game")
            box.subdirectory("pictures")
            text = "0 mouse 600 100 0\n740 shot title.bmp\n750 press esc\n"
            result = run_replay_alone(args, box, ["--dir", "game"] + shots_args + ["play.script"], text)
            where = "--dir " + " ".join(shots_args)
            c.equal(result.returncode, 0, f"{where}: exit status")
            c.check(os.path.exists(os.path.join(box.directory, shots_folder, "title.bmp")),
                    f"{where}: the shot is not in {shots_folder}")
            c.check(not os.path.exists(os.path.join(box.directory, "title.bmp")),
                    f"{where}: the shot is where the program started")
            c.check(os.path.exists(os.path.join(game_dir, "high.dat")), f"{where}: high.dat is not in the game's directory")
            c.check(not os.path.exists(os.path.join(box.directory, "high.dat")), f"{where}: high.dat where it started")


def without_seed_lines(text):
    return "".join(line for line in text.splitlines(True) if not line.startswith("seed "))


def case_seed_line(c, args):
    """A script's seed line seeds the game as --seed would; --seed overrides
    it; a malformed one is refused with its line number."""
    with_line = script(args, "escape_capture.script")  # "seed 13" before its events
    c.check("\nseed 13\n" in with_line, "escape_capture.script has its seed line")
    bare = without_seed_lines(with_line).replace("# seed 13\n", "")

    def trace_of(text, argv):
        with Sandbox() as box:
            with open(os.path.join(box.directory, "play.script"), "w") as f:
                f.write(text)
            result = run_replay_alone(args, box, argv + ["--trace", "play.trace", "play.script"])
            c.equal(result.returncode, 0, f"{argv}: exit status ({result.stderr.strip()})")
            with open(os.path.join(box.directory, "play.trace")) as f:
                return f.read()

    by_line = trace_of(with_line, [])
    c.check(by_line and by_line == trace_of(bare, ["--seed", "13"]),
            "the seed line plays as --seed 13 does")
    overridden = trace_of(with_line, ["--seed", "1"])
    c.check(overridden == trace_of(bare, ["--seed", "1"]), "--seed 1 overrides the seed line")
    c.check(overridden != by_line, "seed 1 plays other chasers than seed 13")
    # The chasers' hash of the first frame: the seed fixes where they start.
    c.check(by_line.split("\n")[0].split()[-1] != overridden.split("\n")[0].split()[-1],
            "the first frame's chasers differ between the seeds")

    # Seeds as the clock gives them: the fraction is kept, the generator
    # takes the whole seconds, so 13.75 and 13 play alike.
    c.check(trace_of(with_line.replace("\nseed 13\n", "\nseed 1.3750000000000000e+01\n"), []) == by_line,
            "seed 1.3750000000000000e+01 plays as seed 13")

    malformed = [
        ("no value", "seed", 2),
        ("two values", "seed 1 2", 2),
        ("not a number", "seed abc", 2),
        ("hexadecimal", "seed 0x10", 2),
        ("infinite", "seed 1e400", 2),
        ("after an event", "0 mouse 600 100 0\nseed 3", 3),
        ("a second one", "seed 3\nseed 4", 3),
    ]
    for what, lines, line_number in malformed:
        with Sandbox() as box:
            text = "# a comment\n" + lines + "\n750 press esc\n"
            result = run_replay_alone(args, box, ["bad.script"], text, "bad.script")
            c.equal(result.returncode, 2, f"seed line {what}: exit status")
            c.check(result.stderr.startswith(f"loopchase-replay: bad.script:{line_number}:"),
                    f"seed line {what}: message {result.stderr!r} does not name bad.script:{line_number}")
        with Sandbox() as box:
            result = run_replay_alone(args, box, ["--seed", "5", "bad.script"], text, "bad.script")
            c.equal(result.returncode, 2, f"seed line {what} with --seed: still refused")
