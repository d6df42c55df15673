#!/usr/bin/python3
"""Measures the browser build: the site's sizes after gzip, the start in
headless Chromium (from the network, and with none from the service
worker's cache), what a first visit fetches (the page's and its service
worker's requests, as the server saw them), the time from a tap on the
title page to the run's first frame on the canvas, the frame period and
the renderer's CPU during a run, and the WebAssembly replay program's
speed beside the native one's on the same script. Prints one line per
figure:

    figure NAME VALUE UNIT

    web_bench.py --site build/web --replay-wasm build/web-replay/loopchase-replay.js \\
                 --replay build/release/tools/loopchase-replay

Targets are reported by the caller, never enforced here.
"""

import argparse
import gzip
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))

from browser_support import LEFT, RIGHT, Browser, Server  # noqa: E402

START_LOADS = 5
RUN_SECONDS = 3.0
TAPS = 24


def figure(name, value, unit):
    print(f"figure {name} {value} {unit}", flush=True)


def gzip_kb(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9)) / 1024


# Start -----------------------------------------------------------------------

# Put into the page before its own scripts: notes performance.now() (ms from
# the start of the page's load) at the first put onto the canvas after which
# the title page's red box and green line are there.
WATCH_TITLE_PAGE = """
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    put.apply(this, arguments);
    if (window.titlePageAt === undefined) {
      const red = this.getImageData(1, 30, 1, 1).data, green = this.getImageData(320, 168, 1, 1).data;
      if (red[0] === 255 && red[1] === 0 && green[1] === 251 && green[0] === 0) window.titlePageAt = performance.now();
    }
  };
})();
"""


def title_page_ms(browser, address):
    times = []
    for _ in range(START_LOADS):
        browser.driver.get(address)
        at = browser.await_condition("title page", lambda: browser.run("return window.titlePageAt"), 10)
        if at is None:
            raise RuntimeError("no title page within 10 s")
        times.append(at)
    return statistics.median(times)


def start_ms(browser, address):
    """From the network (the service worker passed by, no HTTP cache)."""
    browser.driver.execute_cdp_cmd("Network.enable", {})
    browser.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
    browser.driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_TITLE_PAGE})
    return title_page_ms(browser, address)


def offline_start_ms(browser, address):
    """With no network, from the service worker's cache filled by a visit."""
    browser.driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": False})
    browser.driver.get(address)
    kept = browser.await_condition("kept", lambda: browser.run(
        "return navigator.serviceWorker.controller !== null"), 10)
    if not kept:
        raise RuntimeError("no service worker took the page within 10 s")
    browser.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    try:
        return title_page_ms(browser, address)
    finally:
        browser.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


# A first visit ---------------------------------------------------------------

def site_file(site, request_path):
    """The site's file a request path names ("/" and folders: index.html)."""
    path = urllib.parse.unquote(urllib.parse.urlsplit(request_path).path).lstrip("/")
    if path == "" or path.endswith("/"):
        path += "index.html"
    return os.path.join(site, path)


def await_quiet(path, quiet_seconds, timeout):
    """Waits until the file has not grown for quiet_seconds."""
    until = time.monotonic() + timeout
    size, since = -1, time.monotonic()
    while time.monotonic() < until:
        now = os.path.getsize(path)
        if now != size:
            size, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet_seconds:
            return
        time.sleep(0.05)


def first_visit_loads(site):
    """The successful requests of a first visit in a fresh profile, up to the
    moment the service worker keeps the page and the server has been quiet
    for a second: the page's own fetches and the worker's filling of its
    cache (which fetches the page's files once more)."""
    with tempfile.TemporaryDirectory(prefix="loopchase-web-visit-") as work:
        log = os.path.join(work, "requests.log")
        server = Server(site, log=log)
        browser = None
        try:
            browser = Browser()
            browser.driver.get(server.address)
            kept = browser.await_condition("kept", lambda: browser.run(
                "return navigator.serviceWorker.controller !== null"), 10)
            if not kept:
                raise RuntimeError("no service worker took the page within 10 s")
            await_quiet(log, 1.0, 10)
        finally:
            if browser is not None:
                browser.quit()
            server.stop()
        with open(log, encoding="utf-8") as f:
            requests = [line.split(" ", 1) for line in f.read().splitlines()]
    return [site_file(site, path) for code, path in requests if code == "200"]


# Tap to run --------------------------------------------------------------------

# Put into the page before its own scripts: from the first touchstart, the ms
# until the first put onto the canvas after which the run's arena outline is
# there and the title page's red box is gone (window.runDrawnAfter).
WATCH_TAP = """
(() => {
  let tappedAt;
  addEventListener('touchstart', (e) => { if (tappedAt === undefined) tappedAt = e.timeStamp; }, true);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    put.apply(this, arguments);
    if (tappedAt === undefined || window.runDrawnAfter !== undefined) return;
    const at = (x, y) => this.getImageData(x, y, 1, 1).data;
    const green = (d) => d[0] === 0 && d[1] >= 200 && d[2] === 0;
    if ([at(320, 0), at(80, 240), at(560, 240)].filter(green).length >= 2 && at(1, 30)[0] === 0)
      window.runDrawnAfter = performance.now() - tappedAt;
  };
})();
"""


def tap_to_run_ms(address):
    """A tap (touch down and up at once) below the green line on a freshly
    loaded title page, TAPS times: the ms from the tap to the run's first
    frame on the canvas."""
    browser = Browser()
    try:
        driver = browser.driver
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        driver.execute_cdp_cmd("Emulation.setEmitTouchEventsForMouse", {"enabled": False})
        for source in (WATCH_TITLE_PAGE, WATCH_TAP):
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})
        # The service worker takes the page at the first visit: taps begin
        # once it has, so that no page is taken over under a tap.
        driver.get(address)
        if not browser.await_condition("kept", lambda: browser.run(
                "return navigator.serviceWorker.controller !== null"), 10):
            raise RuntimeError("no service worker took the page within 10 s")
        times = []
        for _ in range(TAPS):
            driver.get(address)
            if browser.await_condition("title page", lambda: browser.run("return window.titlePageAt"), 10) is None:
                raise RuntimeError("no title page within 10 s")
            time.sleep(0.3)  # the title page's loop under way
            x, y = browser.page_position(320, 300)
            driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                   {"type": "touchStart", "touchPoints": [{"x": x, "y": y, "id": 0}]})
            driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            after = browser.await_condition("run", lambda: browser.run("return window.runDrawnAfter"), 5)
            if after is None:
                raise RuntimeError(f"tap {len(times) + 1} of {TAPS} started no run within 5 s")
            times.append(after)
        return times
    finally:
        browser.quit()


def nearest_rank(values, share):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


# A run -----------------------------------------------------------------------

def process_tree(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def cpu_seconds(browser, kind):
    """User and system CPU of the browser's processes of one kind so far."""
    total = 0
    for pid in process_tree(browser.service.process.pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if f"--type={kind}".encode() not in f.read():
                    continue
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, ValueError, IndexError):
            continue
    return total / os.sysconf("SC_CLK_TCK")


def run_periods(ends):
    """Frame periods (ms) from the times the waits ended, up to the results
    screen (whose polls wait 1 ms: five short ones in a row)."""
    periods = [b - a for a, b in zip(ends, ends[1:])]
    for i in range(len(periods) - 4):
        if all(p < 2.0 for p in periods[i:i + 5]):
            return periods[:i]
    return periods


def measure_run(browser, address):
    """MAXRUN (one chaser) with the pointer left at the centre: the run lasts
    long enough; the waits' ends and the CPU are taken over RUN_SECONDS."""
    browser.driver.get(address)
    if not browser.await_condition("title", lambda: browser.run("return window.titlePageAt"), 10):
        raise RuntimeError("no title page")
    browser.click(600, 40, RIGHT)
    time.sleep(0.3)
    browser.click(320, 300, LEFT)
    time.sleep(0.3)
    browser.run("Module.loopchaseWaitEnds = []")
    renderer, gpu, started = cpu_seconds(browser, "renderer"), cpu_seconds(browser, "gpu-process"), time.monotonic()
    time.sleep(RUN_SECONDS)
    elapsed = time.monotonic() - started
    renderer = cpu_seconds(browser, "renderer") - renderer
    gpu = cpu_seconds(browser, "gpu-process") - gpu
    periods = run_periods(browser.run("return Module.loopchaseWaitEnds"))
    if len(periods) < 0.8 * RUN_SECONDS * 1000 / 4.0:
        raise RuntimeError(f"the run ended early: {len(periods)} frames")
    return periods, 100 * renderer / elapsed, 100 * gpu / elapsed


# The replay programs ---------------------------------------------------------

def replay_fps(command, script, work):
    os.makedirs(work)
    trace = os.path.join(work, "trace.txt")
    started = time.monotonic()
    subprocess.run(command + ["--dir", work, "--trace", trace, script], check=True, stdout=subprocess.DEVNULL)
    elapsed = time.monotonic() - started
    with open(trace, "rb") as f:
        data = f.read()
    return data.count(b"\n") / elapsed, data


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True)
    parser.add_argument("--replay-wasm", required=True)
    parser.add_argument("--replay", required=True, help="the native replay program")
    parser.add_argument("--frames", type=int, default=200000, help="of the SURVIVAL soak script")
    args = parser.parse_args()

    wasm_kb = gzip_kb(os.path.join(args.site, "loopchase.wasm"))
    js_kb = gzip_kb(os.path.join(args.site, "loopchase.js"))
    figure("web_wasm_kb", f"{wasm_kb:.1f}", "KiB")
    figure("web_js_kb", f"{js_kb:.1f}", "KiB")
    figure("web_page_kb", f"{gzip_kb(os.path.join(args.site, 'index.html')):.1f}", "KiB")
    # Everything the page and its service worker load: the whole site.
    site = [os.path.join(folder, name) for folder, _, names in os.walk(args.site) for name in names]
    figure("web_site_kb", f"{sum(gzip_kb(path) for path in site):.1f}", "KiB")

    loaded = first_visit_loads(args.site)
    figure("web_first_visit_requests", len(loaded), "requests")
    figure("web_first_visit_files", len(set(loaded)), "files")
    figure("web_first_visit_gzip_kb", f"{sum(gzip_kb(path) for path in set(loaded)):.1f}", "KiB")
    figure("web_first_visit_served_kb", f"{sum(os.path.getsize(path) for path in loaded) / 1024:.1f}", "KiB")

    server = Server(args.site)
    browser = None
    try:
        taps = tap_to_run_ms(server.address)
        figure("web_tap_to_run_median_ms", f"{statistics.median(taps):.1f}", "ms")
        figure("web_tap_to_run_p90_ms", f"{nearest_rank(taps, 0.9):.1f}", "ms")
        figure("web_tap_to_run_taps", len(taps), "taps")
        browser = Browser()
        figure("web_start_ms", f"{start_ms(browser, server.address):.0f}", "ms")
        figure("web_start_offline_ms", f"{offline_start_ms(browser, server.address):.0f}", "ms")
        periods, renderer, gpu = measure_run(browser, server.address)
        ordered = sorted(periods)
        figure("web_period_mean_ms", f"{statistics.fmean(periods):.3f}", "ms")
        figure("web_period_p99_ms", f"{ordered[int(0.99 * (len(ordered) - 1))]:.2f}", "ms")
        figure("web_period_frames", len(periods), "frames")
        figure("web_cpu_run_pct", f"{renderer:.1f}", "%")
        figure("web_cpu_gpu_process_pct", f"{gpu:.1f}", "%")
    finally:
        if browser is not None:
            browser.quit()
        server.stop()

    with tempfile.TemporaryDirectory(prefix="loopchase-web-bench-") as work:
        script = os.path.join(work, "survival.script")
        with open(script, "w") as f:
            subprocess.run([sys.executable, os.path.join(TOP, "tools", "make_soak_script.py"), "survival",
                            str(args.frames), "1"], check=True, stdout=f)
        native, native_trace = replay_fps([os.path.abspath(args.replay)], script, os.path.join(work, "native"))
        wasm, wasm_trace = replay_fps(["node", "--no-experimental-fetch", os.path.abspath(args.replay_wasm)], script,
                                      os.path.join(work, "wasm"))
    figure("replay_fps", f"{native:.0f}", "fps")
    figure("replay_wasm_fps", f"{wasm:.0f}", "fps")
    figure("replay_wasm_share", f"{wasm / native:.2f}", "x")
    figure("replay_wasm_trace_same", 1 if wasm_trace == native_trace else 0, "bool")
    return 0


if __name__ == "__main__":
    sys.exit(main())
