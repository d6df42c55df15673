#!/usr/bin/python3
"""Serves a folder of static files on 127.0.0.1, as any web server would
serve the browser build: on the port asked for, or on a free one when that
is taken. Prints the address once it listens, then serves until stopped.
With --log, each request's status and path go to FILE as a line (for the
benchmark that weighs what a visit loads).

    serve.py [--port N] [--any-port] [--log FILE] FOLDER
"""

import argparse
import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json", ".png": "image/png"}

    def end_headers(self):
        # A new build is seen at the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass

    log = None
    log_lock = threading.Lock()

    def log_request(self, code="-", size="-"):
        if self.log is not None:
            with self.log_lock:
                self.log.write(f"{int(code)} {self.path}\n")
                self.log.flush()


def listen(folder, port, any_port, log):
    Handler.log = log
    handler = functools.partial(Handler, directory=folder)
    try:
        return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError:
        if not any_port:
            raise
    return http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--any-port", action="store_true", help="a free port when the one asked for is taken")
    parser.add_argument("--log", help="a line for each request, its status and path, to this file")
    parser.add_argument("folder")
    args = parser.parse_args()
    log = open(args.log, "a", encoding="utf-8") if args.log else None
    try:
        server = listen(args.folder, args.port, args.any_port, log)
    except OSError as error:
        print(f"serve.py: cannot listen on 127.0.0.1:{args.port}: {error}", file=sys.stderr)
        return 1
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
