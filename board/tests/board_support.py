"""The pieces the board's tests share: a temporary folder that an
unprivileged user owns, a board process, a PostgreSQL 15 of the test's own,
and a small HTTP client that talks only to 127.0.0.1."""

import hashlib
import http.client
import json
import os
import pwd
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

PG_BIN = "/usr/lib/postgresql/15/bin"
# A user without privileges for the board and PostgreSQL when the tests run
# as root (neither runs as root).
UNPRIVILEGED = "nobody"


def as_unprivileged(argv):
    if os.geteuid() != 0:
        return argv
    # setpriv execs the program itself: signals reach it, and its status
    # comes back.
    return ["setpriv", f"--reuid={UNPRIVILEGED}", "--regid=nogroup", "--clear-groups"] + argv


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition

    def equal(self, got, expected, message):
        return self.check(got == expected, f"{message}: got {got!r}, expected {expected!r}")


class Folder:
    """A temporary folder, owned by the unprivileged user, removed at the end."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="loopchase-board-")
        os.chmod(self.path, 0o755)
        if os.geteuid() == 0:
            entry = pwd.getpwnam(UNPRIVILEGED)
            os.chown(self.path, entry.pw_uid, entry.pw_gid)
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)

    def join(self, *names):
        return os.path.join(self.path, *names)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Board:
    """One loopchase-board process on a free port of 127.0.0.1."""

    def __init__(self, binary, replay, data, extra=(), prefix=(), cwd=None):
        # prefix: a program that execs the board, such as taskset.
        self.argv = [*prefix, *as_unprivileged([binary, "--listen", "127.0.0.1:0", "--data", data, "--replay",
                                                replay, *extra])]
        # Its messages go to a file: a pipe nobody reads would stop the board
        # once full.
        self.messages = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(self.argv, stdout=subprocess.PIPE, stderr=self.messages, text=True, cwd=cwd)
        # A board that never says where it listens (stuck reaching its
        # database) fails the test instead of holding it up.
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        line = self.process.stdout.readline() if ready else ""
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.process.kill()
            self.process.wait()
            self.messages.seek(0)
            raise RuntimeError(f"the board did not start: {line!r} {self.messages.read()!r}")
        self.port = int(found.group(1))

    def kill(self):
        """SIGKILL, as a crash would."""
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=30)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def request(self, method, path, body=None, headers=None, timeout=30):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            # A header sent twice shows as both values, as a browser takes them.
            headers = {}
            for name, value in response.getheaders():
                headers[name] = headers[name] + ", " + value if name in headers else value
            return response.status, headers, response.read()
        finally:
            connection.close()

    def get_json(self, path):
        status, _, body = self.request("GET", path)
        return status, json.loads(body) if body else None

    def submit(self, recording, name):
        from urllib.parse import quote
        status, headers, body = self.request("POST", "/api/submissions?name=" + quote(name), body=recording,
                                             headers={"Content-Type": "application/octet-stream"})
        return status, headers, json.loads(body) if body.startswith(b"{") else body

    def wait_verified(self, submission_id, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            status, found = self.get_json("/api/submissions/" + submission_id)
            if status == 200 and found["state"] != "pending":
                return found
            time.sleep(0.05)
        raise RuntimeError(f"{submission_id} still pending after {seconds} s")


class Postgres:
    """A PostgreSQL 15 in a folder of the test's own, on a free port of
    127.0.0.1, run by the unprivileged user, stopped at the end."""

    def __init__(self, folder):
        self.data = os.path.join(folder, "pg")
        self.port = free_port()
        subprocess.run(as_unprivileged([f"{PG_BIN}/initdb", "-D", self.data, "-U", "board", "-A", "trust",
                                        "--no-sync"]), check=True, capture_output=True, timeout=120)
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"listen_addresses = '127.0.0.1'\nport = {self.port}\nunix_socket_directories = ''\n"
                       "fsync = off\nmax_connections = 200\n")
        self.start()
        subprocess.run(as_unprivileged([f"{PG_BIN}/createdb", "-h", "127.0.0.1", "-p", str(self.port), "-U",
                                        "board", "board"]), check=True, capture_output=True, timeout=60)
        self.url = f"postgresql://board@127.0.0.1:{self.port}/board"

    def ctl(self, *argv):
        subprocess.run(as_unprivileged([f"{PG_BIN}/pg_ctl", "-D", self.data, "-l",
                                        os.path.join(self.data, "log"), "-w", "-t", "60", *argv]),
                       check=True, capture_output=True, timeout=120)

    def start(self):
        self.ctl("start")

    def restart(self):
        self.ctl("restart", "-m", "fast")

    def stop(self):
        self.ctl("stop", "-m", "fast")


def recording_of(source, name):
    """An example script without its shots (the board takes none)."""
    with open(os.path.join(source, "tests/replay/scripts", name), "rb") as f:
        return b"".join(line for line in f.readlines() if b" shot " not in line)


def autopilot_best(recording):
    """The best score of its mode that the autopilot's comments say the
    script reaches: the highest streak best at a run's end."""
    text = recording.decode()
    mode = re.search(r"--mode (\w+)", text).group(1)
    bests = re.findall(r"^# run \d+: .*streak_best (\d+)$", text, re.MULTILINE)
    return mode, max(int(b) for b in bests)


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


def start_board(args, folder, extra=(), data="data"):
    database = ["--database", args.database] if args.database else []
    database += args.board_options
    return Board(args.board, args.replay, folder.join(data), [*database, *extra])
