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
import hashlib
import os
import re
import socket
import subprocess
import sys
import time

from board_support import Board, Checks, Folder, Postgres, as_unprivileged, autopilot_best, recording_of


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


def start_board(args, folder, extra=(), data="data"):
    database = ["--database", args.database] if args.database else []
    database += args.board_options
    return Board(args.board, args.replay, folder.join(data), [*database, *extra])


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


def raw_request(port, data, timeout=5):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        answer = b""
        try:
            while chunk := s.recv(65536):
                answer += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        return answer


def slowloris(c, board, request_seconds):
    """A client that sends its headers a byte at a time, never stalling for a
    whole read timeout, is cut off at the request's deadline, and the board
    serves others meanwhile."""
    s = socket.create_connection(("127.0.0.1", board.port), timeout=2)
    start = time.monotonic()
    closed_after = None
    header = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"X-Slow: " + b"a" * 10000
    try:
        for byte in header:
            s.sendall(bytes([byte]))
            time.sleep(0.1)
            if time.monotonic() - start > 1 and closed_after is None:
                c.equal(board.request("GET", "/api/counts", timeout=5)[0], 200, "slowloris: others are served")
                closed_after = 0
            if time.monotonic() - start > request_seconds + 10:
                break
    except (BrokenPipeError, ConnectionResetError):
        pass
    elapsed = time.monotonic() - start
    s.close()
    c.check(elapsed < request_seconds + 5, f"slowloris: cut off after {elapsed:.1f} s")


def too_many_connections(c, board, allowed):
    """One address holds at most so many connections: one more is closed
    unanswered, and once the others are closed a request is served."""
    held = [socket.create_connection(("127.0.0.1", board.port), timeout=5) for _ in range(allowed)]
    time.sleep(0.2)
    answer = raw_request(board.port, b"GET /api/counts HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    c.equal(answer, b"", f"connection {allowed + 1} from one address: closed unanswered")
    for s in held:
        s.close()
    time.sleep(0.2)
    c.equal(board.request("GET", "/api/counts")[0], 200, "served again once the others are closed")


def case_hostile(c, args, folder):
    recording = recording_of(args.source, "road.script")
    board = start_board(args, folder, ["--max-body", "100000", "--request-seconds", "3", "--connections", "4"])
    try:
        status, _, answer = board.submit(b"0 mouse 1 1 0\n" * 10000, "Big")
        c.equal(status, 413, "an oversized body")
        answer = raw_request(board.port, b"POST /api/submissions?name=Big HTTP/1.1\r\nHost: x\r\n"
                             b"Content-Length: 999999999\r\n\r\n" + b"0" * 1000)
        c.check(answer.startswith(b"HTTP/1.1 413"), f"an oversized body announced, not sent: {answer[:40]!r}")
        answer = raw_request(board.port, b"POST /api/submissions?name=Big HTTP/1.1\r\nHost: x\r\n"
                             b"Transfer-Encoding: chunked\r\n\r\n" + b"10000\r\n" + b"1" * 0x10000 + b"\r\n")
        c.check(answer.startswith(b"HTTP/1.1 411"), f"a body of chunks, of no length: {answer[:40]!r}")

        hostile = "<b>x</b>';DROP TABLE scores;--"
        status, _, answer = board.submit(recording, hostile)
        c.equal(status, 202, f"a name of HTML and SQL: taken: {answer}")
        found = board.wait_verified(answer["id"])
        c.equal(found["name"], hostile, "a name of HTML and SQL: kept as it is")
        _, headers, page = board.request("GET", "/")
        c.check(b"<b>" not in page and b"&lt;b&gt;x&lt;/b&gt;&#39;;DROP TABLE scores;--" in page,
                "a name of HTML and SQL: shown escaped")
        _, headers, page = board.request("GET", "/submissions/" + answer["id"])
        c.check(b"<b>" not in page, "a name of HTML and SQL: escaped on its own page")

        for name in ["", " ", "a" * 33, "tab\there", "nul\x00", "line\nbreak", "\udcff"]:
            from urllib.parse import quote
            path = "/api/submissions?name=" + quote(name, errors="surrogateescape")
            status, _, _ = board.request("POST", path, body=recording + b"# " + name.encode("utf-8", "surrogateescape"))
            c.equal(status, 400, f"the name {name!r}")

        for path in [b"/play/../board.sqlite", b"/play/..%2Fboard.sqlite", b"/play/%2e%2e/data/board.sqlite",
                     b"/../data/board.sqlite", b"/recordings/../../etc/passwd", b"/play/.hidden",
                     b"/play//etc/passwd"]:
            answer = raw_request(board.port, b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            c.check(answer.split(b"\r\n")[0] in (b"HTTP/1.1 404 Not Found", b"HTTP/1.1 400 Bad Request"),
                    f"{path!r}: {answer[:60]!r}")
            c.check(b"SQLite" not in answer and b"root:" not in answer, f"{path!r}: nothing of the file system")

        slowloris(c, board, 3)
        too_many_connections(c, board, 4)

        status, counts = board.get_json("/api/counts")
        c.equal(counts, {"pending": 0, "accepted": 1, "rejected": 0}, "the hostile requests changed nothing")
    finally:
        board.stop()
    rate_limit(c, args, folder, recording)


def rate_limit(c, args, folder, recording):
    """Five submissions a minute from one address: the sixth and seventh are
    refused, with the seconds to wait, and change nothing."""
    board = start_board(args, folder, ["--rate", "5"], data="rate")
    try:
        before = board.get_json("/api/counts")[1]["accepted"]  # PostgreSQL: the hostile case's one
        answers = []
        for i in range(7):
            status, headers, _ = board.submit(recording + f"# {i}\n".encode(), "Rate")
            answers.append((status, headers.get("Retry-After")))
        c.equal([status for status, _ in answers], [202] * 5 + [429] * 2, "the rate limit")
        c.check(all(1 <= int(after) <= 60 for status, after in answers if status == 429), f"Retry-After: {answers}")
        for i in range(5):
            board.wait_verified(sha256_of(recording + f"# {i}\n".encode()))
        status, counts = board.get_json("/api/counts")
        c.equal(counts["accepted"], 5 + before, "only the five taken are stored")
    finally:
        board.stop()


STAND_IN = """#!/bin/sh
# In place of the replay program: spins, crashes or takes memory when the
# recording (the last argument) asks for it, else runs the real one.
for recording; do :; done
if grep -q '^# spin' "$recording"; then while :; do :; done; fi
if grep -q '^# crash' "$recording"; then kill -SEGV $$; fi
if grep -q '^# hog' "$recording"; then exec python3 -c 'bytearray(400 << 20)'; fi
if grep -q '^# slow' "$recording"; then exec sleep 60; fi
exec {replay} "$@"
"""


def case_faults(c, args, folder):
    """A replay that runs away, crashes or wants too much memory takes down
    only its own process: the submission is rejected with the reason, and
    the board goes on verifying."""
    stand_in = write_stand_in(args, folder)
    recording = recording_of(args.source, "road.script")
    database = ["--database", args.database] if args.database else []
    # A replay built with AddressSanitizer reserves far more address space
    # than any bound: there the memory case is left out.
    memory = ["--verify-memory", "200"] if not args.sanitized else ["--verify-memory", "0"]
    board = Board(args.board, stand_in, folder.join("data"), [*database, "--verify-cpu", "1", *memory])
    try:
        cases = [("runaway", b"# spin\n", "runaway: "), ("crash", b"# crash\n", "the replay failed (signal 11)"),
                 ("memory", b"# hog\n", "the replay failed (status 1)"), ("a good game", b"", None)]
        if args.sanitized:
            cases = [case for case in cases if case[0] != "memory"]
        for what, mark, reason in cases:
            began = time.monotonic()
            status, _, answer = board.submit(mark + recording, "Fault")
            found = board.wait_verified(answer["id"])
            if reason is None:
                c.equal((found["state"], found.get("scores")), ("accepted", {"survival": 3}), f"{what}: verified")
            else:
                c.check(found["state"] == "rejected" and found["reason"].startswith(reason), f"{what}: {found}")
            c.check(time.monotonic() - began < 15, f"{what}: decided in {time.monotonic() - began:.1f} s")
        c.check(board.process.poll() is None, "the board lives on")
        leftovers = os.listdir(folder.join("data", "work")) if os.access(folder.join("data", "work"), os.R_OK) else []
        c.equal(leftovers, [], "no replay's folder left behind")
    finally:
        board.stop()
    replay_by_relative_name(c, args, folder, recording)


def replay_by_relative_name(c, args, folder, recording):
    """The replay named relative to where the board starts runs, though
    each replay runs in a folder of its own; a replay that is not there
    keeps the board from starting, rather than leaving every submission
    pending."""
    database = ["--database", args.database] if args.database else []
    memory = ["--verify-memory", "0"] if args.sanitized else []
    relative = os.path.relpath(args.replay, folder.path)
    board = Board(args.board, relative, folder.join("relative"), [*database, *memory], cwd=folder.path)
    try:
        _, _, answer = board.submit(b"# by a relative name\n" + recording, "Relative")
        found = board.wait_verified(answer["id"])
        c.equal((found["state"], found.get("scores")), ("accepted", {"survival": 3}), "a relative replay: verified")
    finally:
        board.stop()
    missing = subprocess.run(as_unprivileged([args.board, "--listen", "127.0.0.1:0", "--data", folder.join("none"),
                                              "--replay", folder.join("no-such-replay"), *database]),
                             capture_output=True, text=True, timeout=30)
    c.check(missing.returncode == 1 and "the replay program cannot be run" in missing.stderr,
            f"a missing replay: the board does not start: {missing.returncode} {missing.stderr!r}")


def write_stand_in(args, folder):
    stand_in = folder.join("replay.sh")
    with open(stand_in, "w") as f:
        f.write(STAND_IN.format(replay=args.replay))
    os.chmod(stand_in, 0o755)
    return stand_in


def case_handover(c, args, folder):
    """A board killed with SIGKILL in the middle of a verification leaves
    the submission to another board on the same PostgreSQL, which verifies
    it; the killed board's replay dies with it."""
    if not args.database:
        c.check(False, "handover wants --postgres")
        return
    recording = b"# slow\n" + recording_of(args.source, "road.script")
    database = ["--database", args.database, *args.board_options]
    first = Board(args.board, write_stand_in(args, folder), folder.join("a"), database)
    status, _, answer = first.submit(recording, "Handed")
    c.equal(status, 202, "taken by the first board")
    deadline = time.monotonic() + 10
    while not replay_running(first) and time.monotonic() < deadline:
        time.sleep(0.05)
    c.check(replay_running(first), "the first board is replaying it")
    status, found = first.get_json("/api/submissions/" + answer["id"])
    c.equal((status, found["state"], "scores" in found), (200, "pending", False), "pending while it is replayed")
    status, _, page = first.request("GET", "/submissions/" + answer["id"])
    c.check(status == 200 and b"<strong>pending</strong>" in page, "pending on its page")
    children = replay_children(first)
    first.kill()
    second = Board(args.board, args.replay, folder.join("b"), database)
    try:
        found = second.wait_verified(answer["id"], seconds=30)
        c.equal((found["state"], found.get("scores")), ("accepted", {"survival": 3}), "verified by the second")
        deadline = time.monotonic() + 10
        while any(alive(pid) for pid in children) and time.monotonic() < deadline:
            time.sleep(0.05)
        c.equal([pid for pid in children if alive(pid)], [], "the first's replay is gone")
    finally:
        second.stop()


def replay_children(board):
    """The processes the board started, from every thread of it."""
    try:
        tasks = os.listdir(f"/proc/{board.process.pid}/task")
    except OSError:
        return []
    children = []
    for task in tasks:
        try:
            with open(f"/proc/{board.process.pid}/task/{task}/children") as f:
                children += [int(pid) for pid in f.read().split()]
        except OSError:
            pass
    return children


def alive(pid):
    """Running, neither gone nor a zombie waiting to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def replay_running(board):
    return bool(replay_children(board))


CASES = {"packed": case_packed, "handover": case_handover, "faults": case_faults, "api": case_api, "tampered": case_tampered, "hostile": case_hostile}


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
