"""The board's API cases against hostile and failing parts, run by
board_api_test.py: hostile clients (oversized bodies, a slow client, names
of HTML and SQL, ".." in paths, bad names, the rate limit), replays that
run away, crash or want too much memory, and a board killed in the middle
of a verification."""

import os
import socket
import subprocess
import time

from board_support import Board, as_unprivileged, recording_of, sha256_of, start_board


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


CASES = {"hostile": case_hostile, "faults": case_faults, "handover": case_handover}
