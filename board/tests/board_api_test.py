#!/usr/bin/env python3
"""The board's HTTP API end to end, on a real board process with SQLite or
with a PostgreSQL 15 of the test's own:

    board_api_test.py --board BIN --replay BIN --source DIR [--postgres] CASE

  api       a game submitted, pending, accepted with the score its replay
            reaches, on the board as JSON and HTML, its recording and watch
            link; the same recording twice is one entry
  tampered  text scripts changed by hand, each rejected with its reason, and
            nothing else stored
  packed    a packed recording accepted; packed ones changed by hand (a
            digest edited, an event moved, a longer game claimed, another
            rules version, cut in the middle, never ending) rejected
  hostile   oversized bodies, a slow client, names of HTML and SQL, ".."
            in paths, bad names, the rate limit
  faults    replays that run away, crash or want too much memory
  handover  (--postgres) a board killed in the middle of a verification

Exit status 0 when every check holds, 1 otherwise.
"""

import argparse
import os
import re
import subprocess
import sys

import board_hostile_cases
from board_support import Checks, Folder, Postgres, autopilot_best, recording_of, start_board


def case_api(c, args, folder):
    if os.geteuid() == 0:
        refused = subprocess.run([args.board, "--listen", "127.0.0.1:0", "--data", folder.join("as-root")],
                                 capture_output=True, text=True, timeout=30)
        c.check(refused.returncode == 1 and "never as root" in refused.stderr and not os.path.exists(
            folder.join("as-root")), f"as root the board refuses to start: {refused.returncode} {refused.stderr!r}")
    recording = recording_of(args.source, "road.script")
    mode, best = autopilot_best(recording)
    web = folder.join("web")
    os.mkdir(web)
    with open(os.path.join(web, "index.html"), "w") as f:
        f.write("<!doctype html><title>the game</title>")
    board = start_board(args, folder, ["--web", web])
    try:
        status, headers, answer = board.submit(recording, "Ann")
        c.equal(status, 202, "a new submission: status")
        submission_id = answer["id"]
        c.equal(headers.get("Location"), "/submissions/" + submission_id, "a new submission: Location")
        c.check(answer["new"] is True, "a new submission: new")
        found = board.wait_verified(submission_id)
        c.equal(found["state"], "accepted", "verified: state")
        c.equal(found["scores"], {mode: best}, "verified: the score its replay reaches")
        c.check(4000 < found["length_ms"] < 6000, f"verified: length {found['length_ms']} ms of a 4.9 s game")

        status, _, again = board.submit(recording, "Bob")
        c.equal((status, again["id"], again["new"]), (200, submission_id, False), "the same recording again")
        status, counts = board.get_json("/api/counts")
        c.equal(counts, {"pending": 0, "accepted": 1, "rejected": 0}, "one entry for two submissions")

        status, listing = board.get_json("/api/board?mode=" + mode)
        c.equal(status, 200, "board JSON: status")
        entries = listing["best"]
        c.equal([(e["name"], e["score"], e["id"]) for e in entries], [("Ann", best, submission_id)],
                "board JSON: the one entry, under the first name")
        c.check(entries and entries[0]["watch"] == "/play/#watch=/recordings/" + submission_id, "board JSON: watch")
        c.check(entries and len(entries[0]["date"]) == len("2026-12-25 09:30 UTC"), "board JSON: date")
        status, everything = board.get_json("/api/board")
        c.equal([m["mode"] for m in everything], ["escape", "survival", "maxrun"], "board JSON: every mode")
        c.equal(sum(len(m["best"]) for m in everything), 1, "board JSON: one entry in all")

        status, headers, page = board.request("GET", "/")
        c.equal(status, 200, "board HTML: status")
        c.check("default-src 'none'" in headers.get("Content-Security-Policy", ""), "board HTML: a CSP")
        c.check(b"<td>Ann</td><td>3</td>" in page, "board HTML: the entry")
        status, _, page = board.request("GET", "/submissions/" + submission_id)
        c.check(status == 200 and b"accepted" in page and b"SURVIVAL: 3" in page, "submission HTML")

        status, headers, body = board.request("GET", "/recordings/" + submission_id)
        c.equal((status, body, headers.get("Content-Disposition")),
                (200, recording, 'attachment; filename="loopchase.script"'), "the recording to watch")
        status, headers, body = board.request("GET", "/play/")
        c.equal((status, body), (200, b"<!doctype html><title>the game</title>"), "the browser build's page")
        c.check("wasm-unsafe-eval" in headers.get("Content-Security-Policy", "") and
                "default-src 'none'" not in headers.get("Content-Security-Policy", ""), "the page's CSP, only its own")
        c.equal(board.request("GET", "/api/submissions/" + "0" * 64)[0], 404, "an unknown submission")
        send_by_form(c, board, recording, submission_id)
    finally:
        c.equal(board.stop(), 0, "the board stops on SIGTERM")


def multipart(fields):
    boundary = "loopchase-test-boundary"
    body = b""
    for name, (filename, data) in fields.items():
        disposition = f'form-data; name="{name}"' + (f'; filename="{filename}"' if filename else "")
        body += f"--{boundary}\r\nContent-Disposition: {disposition}\r\n\r\n".encode() + data + b"\r\n"
    return body + f"--{boundary}--\r\n".encode(), {"Content-Type": f"multipart/form-data; boundary={boundary}"}


def send_by_form(c, board, recording, submission_id):
    """The board's own form: a page that may post only to the board, a
    recording sent by it answered with the submission's page, a refusal
    shown escaped."""
    status, headers, page = board.request("GET", "/submit")
    c.check(status == 200 and b'action="/submit"' in page, "the form's page")
    c.equal(headers.get("Content-Security-Policy"),
            "default-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'", "the form's page: its CSP")
    body, form_headers = multipart({"name": (None, b"Cy"), "recording": ("game.script", recording + b"# form\n")})
    status, headers, _ = board.request("POST", "/submit", body=body, headers=form_headers)
    c.equal(status, 303, "sent by the form")
    c.check(headers.get("Location", "").startswith("/submissions/") and
            headers["Location"] != "/submissions/" + submission_id, f"sent by the form: {headers.get('Location')}")
    body, form_headers = multipart({"name": (None, b"<i>" * 20), "recording": ("game.script", recording)})
    status, _, page = board.request("POST", "/submit", body=body, headers=form_headers)
    c.check(status == 400 and b"<i>" not in page and b"Not taken" in page, f"a refused form: {status} {page[:80]!r}")


def tampered(recording):
    """(what, recording, the reason's start); the reason None: refused
    before any replay."""
    text = recording.decode()
    lines = text.splitlines(keepends=True)
    esc = next(i for i, line in enumerate(lines) if line.endswith("press esc\n"))
    cut = text[: text.index("press esc") - 4]
    return [
        # The replay plays a cut script up to its last whole line: the game
        # then never ends.
        ("cut in the middle of a line", cut.encode(), "never ends: "),
        ("an event that is no event", text.replace("mouse 80 348 0", "jump 80 348 0").encode(), "malformed: line 12: "),
        ("a recording that never ends", "".join(lines[:esc]).encode(), "never ends: "),
        ("a picture of the screen", (text + "4937.000 shot ../../x.bmp\n").encode(), "malformed: "),
        ("too long", text.replace("4936.900 press esc", "1300000.000 press esc").encode(), "too long: "),
    ]


def replay_tool(args, *argv, cwd):
    return subprocess.run([args.replay, *argv], cwd=cwd, capture_output=True, timeout=120)


def packed_recordings(args, folder):
    """road.script recorded as a packed recording with its checks by the
    replay program (--record), and changed by hand in its text form
    (--unpack, edit, --pack): (what, bytes, the reason's start)."""
    work = folder.join("packing")
    os.mkdir(work)
    with open(os.path.join(work, "road.script"), "wb") as f:
        f.write(recording_of(args.source, "road.script"))
    replay_tool(args, "--dir", ".", "--record", "road.lcr", "road.script", cwd=work).check_returncode()
    replay_tool(args, "--unpack", "road.lcr", "road.txt", cwd=work).check_returncode()
    with open(os.path.join(work, "road.txt")) as f:
        text = f.read()
    first_check = re.search(r"^[\d.]+ check (\d+) ([0-9a-f]+)$", text, re.MULTILINE)
    later_move = re.findall(r"^([\d.]+) (mouse \d+ \d+ \d+)$", text, re.MULTILINE)[10]
    edits = [
        ("a check's digest edited", text.replace(first_check.group(0), first_check.group(0)[:-1] +
                                                 ("0" if first_check.group(2)[-1] != "0" else "1")),
         f"differs: differs from the recording at frame {first_check.group(1)} of play"),
        ("a later event moved", text.replace(f"{later_move[0]} {later_move[1]}",
                                             f"{float(later_move[0]) + 7:.2f} {later_move[1]}"), "differs: "),
        ("a longer game claimed", re.sub(r"^([\d.]+) end (\d+) ", lambda m: f"{m.group(1)} end {int(m.group(2)) + 3} ",
                                         text, flags=re.MULTILINE), "differs: "),
        # Best scores found at start higher than the game's: no new record,
        # no pause to save it, and the game goes on differently.
        ("a higher score claimed", re.sub(r"^seed (.*)$", r"seed \1\nbest 0 99 0", text, count=1, flags=re.MULTILINE),
         "differs: "),
        ("another rules version", re.sub(r"^rules (\d+)$", lambda m: f"rules {int(m.group(1)) + 1}", text,
                                         flags=re.MULTILINE), "other rules: "),
        ("a recording that never ends", "".join(line for line in text.splitlines(keepends=True)
                                                if " press esc" not in line and " end " not in line), "never ends: "),
    ]
    recordings = []
    for i, (what, edited, reason) in enumerate(edits):
        with open(os.path.join(work, f"{i}.txt"), "w") as f:
            f.write(edited)
        replay_tool(args, "--pack", f"{i}.txt", f"{i}.lcr", cwd=work).check_returncode()
        with open(os.path.join(work, f"{i}.lcr"), "rb") as f:
            recordings.append((what, f.read(), reason))
    with open(os.path.join(work, "road.lcr"), "rb") as f:
        whole = f.read()
    recordings.append(("cut in the middle", whole[: len(whole) * 2 // 3], "cut: "))
    return whole, recordings


def case_packed(c, args, folder):
    """A packed recording is accepted with the score its replay reaches;
    each tampered one is rejected with its reason, and nothing else is
    stored."""
    whole, tampered_ones = packed_recordings(args, folder)
    board = start_board(args, folder)
    try:
        status, _, answer = board.submit(whole, "Pat")
        found = board.wait_verified(answer["id"])
        c.equal((status, found["state"], found.get("scores")), (202, "accepted", {"survival": 3}), "the whole game")
        _, headers, body = board.request("GET", "/recordings/" + answer["id"])
        c.equal((body, headers.get("Content-Disposition")), (whole, 'attachment; filename="loopchase.lcr"'),
                "its recording to watch, named as a packed one")
        for what, recording, reason in tampered_ones:
            status, _, answer = board.submit(recording, "Eve")
            c.equal(status, 202, f"{what}: status")
            found = board.wait_verified(answer["id"])
            c.check(found["state"] == "rejected" and found["reason"].startswith(reason),
                    f"{what}: rejected with {reason!r}: {found}")
            c.check(folder.path not in found["reason"], f"{what}: the reason names none of the board's folders")
        status, counts = board.get_json("/api/counts")
        c.equal(counts, {"pending": 0, "accepted": 1, "rejected": len(tampered_ones)}, "nothing else stored")
        status, listing = board.get_json("/api/board?mode=survival")
        c.equal([(e["name"], e["score"]) for e in listing["best"]], [("Pat", 3)], "the board: the whole game only")
    finally:
        board.stop()


def case_tampered(c, args, folder):
    recording = recording_of(args.source, "road.script")
    board = start_board(args, folder)
    try:
        queued = 0
        for what, changed, reason in tampered(recording):
            status, _, answer = board.submit(changed, "Eve")
            if status == 422:
                c.check(answer["state"] == "rejected" and answer["reason"].startswith(reason),
                        f"{what}: refused before a replay with {answer}")
                continue
            c.equal(status, 202, f"{what}: status")
            found = board.wait_verified(answer["id"])
            queued += 1
            c.check(found["state"] == "rejected" and found["reason"].startswith(reason),
                    f"{what}: rejected with {reason!r}: {found}")
            c.check("scores" not in found, f"{what}: no scores")
            c.check(folder.path not in found["reason"], f"{what}: the reason names none of the board's folders")
            c.equal(board.request("GET", "/recordings/" + answer["id"])[0], 404, f"{what}: no recording kept")
        # A higher score claimed: in the query (ignored) and as the best score
        # found at start (it shapes the game, but the board takes what the
        # replay reaches).
        claimed = recording.replace(b"\nseed 1\n", b"\nseed 1\nbest 0 99 0\n")
        status, _, answer = board.submit(claimed, "Eve&score=99")
        found = board.wait_verified(answer["id"])
        c.equal((found["state"], found.get("scores")), ("accepted", {"survival": 3}), f"a higher score claimed: {found}")
        status, counts = board.get_json("/api/counts")
        c.equal(counts, {"pending": 0, "accepted": 1, "rejected": queued}, "nothing else stored")
        status, listing = board.get_json("/api/board?mode=survival")
        c.equal([e["score"] for e in listing["best"]], [3], "the board holds the replay's score only")
    finally:
        board.stop()


CASES = {"api": case_api, "tampered": case_tampered, "packed": case_packed, **board_hostile_cases.CASES}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--board", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--postgres", action="store_true")
    parser.add_argument("--sanitized", action="store_true", help="the replay is built with AddressSanitizer")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.board, args.replay, args.source = map(os.path.abspath, (args.board, args.replay, args.source))
    args.board_options = ["--verify-memory", "0"] if args.sanitized else []
    c = Checks()
    with Folder() as folder:
        postgres = Postgres(folder.path) if args.postgres else None
        args.database = postgres.url if postgres else None
        try:
            CASES[args.case](c, args, folder)
        finally:
            if postgres:
                postgres.stop()
    for failure in c.failures:
        print("FAILED:", failure)
    print(f"{args.case}: {'ok' if not c.failures else f'{len(c.failures)} failures'}")
    return 0 if not c.failures else 1


if __name__ == "__main__":
    sys.exit(main())
