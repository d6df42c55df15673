#!/usr/bin/python3
"""Measures the browser build: the site's sizes after gzip, the start in
headless Chromium (from the network, and with none from the service
worker's cache), the frame period and the renderer's CPU during a run,
and the WebAssembly replay program's speed beside the native one's on the
same script. Prints one line per figure:

    figure NAME VALUE UNIT

    web_bench.py --site build/web --replay-wasm build/web-replay/loopchase-replay.js \\
                 --replay build/release/tools/loopchase-replay

Targets are reported by the caller, never enforced here.
"""

import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))

from browser_support import LEFT, RIGHT, Browser, Server  # noqa: E402

START_LOADS = 5
RUN_SECONDS = 3.0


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

    server = Server(args.site)
    browser = None
    try:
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
