#!/usr/bin/env python3
"""Submissions from many clients against two board processes on one
PostgreSQL, with one board killed by SIGKILL and PostgreSQL restarted
during the load: every submission is accounted for once, accepted or
rejected, none lost and none doubled.

    board_load_test.py --board BIN --replay BIN --source DIR [--count N] [--clients N]

Exit status 0 when every check holds, 1 otherwise.
"""

import argparse
import http.client
import queue
import subprocess
import sys
import threading
import time
from urllib.parse import quote

from board_support import PG_BIN, Board, Checks, Folder, Postgres, as_unprivileged, recording_of


def recordings(source, count):
    """count different recordings: the same game with a comment of its own,
    and every tenth with a line the replay refuses."""
    game = recording_of(source, "road.script")
    broken = game.replace(b"mouse 80 348 0", b"jump 80 348 0")
    return [((broken if i % 10 == 9 else game) + f"# submission {i}\n".encode(), i % 10 != 9)
            for i in range(count)]


class Clients:
    """Client threads that send every recording until a board takes it,
    trying the other board and again after any failure."""

    def __init__(self, boards, work, threads, seconds):
        self.boards = boards
        self.work = work
        self.taken = {}
        self.retries = 0
        self.lock = threading.Lock()
        # Past the deadline (or once the test gives up) the clients stop.
        self.deadline = time.monotonic() + seconds
        self.stopped = threading.Event()
        self.threads = [threading.Thread(target=self.run, args=(i,), daemon=True) for i in range(threads)]

    def post(self, board, recording, i):
        connection = http.client.HTTPConnection("127.0.0.1", board.port, timeout=20)
        try:
            connection.request("POST", "/api/submissions?name=" + quote(f"load {i}"), body=recording)
            response = connection.getresponse()
            response.read()
            return response.status
        finally:
            connection.close()

    def run(self, thread):
        while True:
            try:
                i, recording = self.work.get_nowait()
            except queue.Empty:
                return
            attempt = thread
            while not self.stopped.is_set() and time.monotonic() < self.deadline:
                board = self.boards[attempt % len(self.boards)]
                attempt += 1
                try:
                    status = self.post(board, recording, i)
                except OSError:
                    status = None
                if status in (200, 202):
                    with self.lock:
                        self.taken[i] = status
                    break
                with self.lock:
                    self.retries += 1
                time.sleep(0.05)


def psql(postgres, sql):
    result = subprocess.run(as_unprivileged([f"{PG_BIN}/psql", "-h", "127.0.0.1", "-p", str(postgres.port), "-U",
                                             "board", "-At", "-c", sql, "board"]),
                            capture_output=True, text=True, timeout=60, check=True)
    return result.stdout.strip()


def counts_of(board):
    """The board's counts, or None while it cannot answer (PostgreSQL
    restarting): a request that fails is no reason to stop waiting."""
    try:
        status, counts = board.get_json("/api/counts")
    except (OSError, ValueError):
        return None
    return counts if status == 200 else None


class Progress:
    """A line every few seconds on where the load stands, so that a run that
    stops moving shows where."""

    def __init__(self, boards, clients, every=10):
        self.boards = boards
        self.clients = clients
        self.began = time.monotonic()
        self.stage = "starting"
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.run, args=(every,), daemon=True)
        self.thread.start()

    def line(self):
        with self.clients.lock:
            taken, retries = len(self.clients.taken), self.clients.retries
        return (f"load: {time.monotonic() - self.began:6.1f} s {self.stage}: {taken} taken, {retries} retries, "
                f"counts {counts_of(self.boards[-1])}")

    def run(self, every):
        while not self.stopped.wait(every):
            print(self.line(), flush=True)

    def stop(self):
        self.stopped.set()
        self.thread.join()


def wait_for_verified(board, count, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        counts = counts_of(board)
        if counts and counts["accepted"] + counts["rejected"] >= count:
            return
        time.sleep(0.05)
    raise RuntimeError(f"fewer than {count} verified after {seconds} s")


def wait_until_done(board, count, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        counts = counts_of(board)
        if counts and counts["pending"] == 0 and counts["accepted"] + counts["rejected"] >= count:
            return counts
        time.sleep(0.5)
    return counts_of(board)


def board_messages(board):
    """The last lines a board wrote on its standard error."""
    board.messages.flush()
    board.messages.seek(0)
    return "".join(board.messages.readlines()[-20:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--board", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--clients", type=int, default=32)
    parser.add_argument("--sanitized", action="store_true", help="the replay is built with AddressSanitizer")
    args = parser.parse_args()
    c = Checks()
    games = recordings(args.source, args.count)
    with Folder() as folder:
        postgres = Postgres(folder.path)
        # 32 clients from one address: the bound on its connections is raised.
        extra = ["--database", postgres.url, "--rate", "1000000", "--threads", "48", "--connections", "64"]
        extra += ["--verify-memory", "0"] if args.sanitized else []
        start = lambda name: Board(args.board, args.replay, folder.join(name), extra)
        boards = [start("a"), start("b")]
        try:
            work = queue.Queue()
            for i, (recording, _) in enumerate(games):
                work.put((i, recording))
            clients = Clients(boards, work, args.clients, 240)
            progress = Progress(boards, clients)
            began = time.monotonic()
            for thread in clients.threads:
                thread.start()
            progress.stage = f"until {args.count // 3} verified"
            wait_for_verified(boards[1], args.count // 3, 120)
            boards[0].kill()  # in the middle of a replay: its submission goes back to the queue
            boards[0] = start("a")
            progress.stage = f"board a killed and started again, until {args.count * 2 // 3} verified"
            wait_for_verified(boards[1], args.count * 2 // 3, 120)
            postgres.restart()
            progress.stage = "PostgreSQL restarted, until every submission is taken"
            for thread in clients.threads:
                thread.join(timeout=max(1.0, clients.deadline - time.monotonic() + 30))
            progress.stage = "every submission taken, until every one is verified"
            counts = wait_until_done(boards[1], args.count, 120)
            progress.stop()
            print(f"{args.count} submissions from {args.clients} clients ({clients.retries} retries), "
                  f"all verified after {time.monotonic() - began:.1f} s")

            c.equal(len(clients.taken), args.count, "every submission taken by a board")
            c.equal(counts, {"pending": 0, "accepted": sum(ok for _, ok in games),
                             "rejected": sum(not ok for _, ok in games)}, "every submission verified once")
            states = psql(postgres, "SELECT string_agg(state, '' ORDER BY name) FROM "
                                    "(SELECT name, left(state, 1) AS state FROM submissions) s")
            by_name = {f"load {i}": ("a" if ok else "r") for i, (_, ok) in enumerate(games)}
            c.equal(states, "".join(by_name[n] for n in sorted(by_name)), "each one's own verdict")
            c.equal(psql(postgres, "SELECT count(*), count(DISTINCT submission_id) FROM scores"),
                    f"{counts['accepted']}|{counts['accepted']}", "one score for each accepted game")
            c.equal(psql(postgres, "SELECT count(*) FROM submissions"), str(args.count), "no submission doubled")
        except Exception:
            if "progress" in locals():
                print(progress.line(), flush=True)
            for name, board in zip("ab", boards):
                print(f"board {name}'s last messages:\n{board_messages(board)}", flush=True)
            raise
        finally:
            if "progress" in locals():
                progress.stopped.set()
            if "clients" in locals():
                clients.stopped.set()
            for board in boards:
                board.stop()
            postgres.stop()
    for failure in c.failures:
        print("FAILED:", failure)
    print(f"load: {'ok' if not c.failures else f'{len(c.failures)} failures'}")
    return 0 if not c.failures else 1


if __name__ == "__main__":
    sys.exit(main())
