#!/usr/bin/python3
"""The page as an installed app, in headless Chromium, on a copy of the site
served on a free local port:

  the manifest served as application/manifest+json, linked from the page,
  parsed by Chromium without errors and installable, each of its icons a
  PNG of the size it claims; after one visit the network switched off and
  the page reloaded: the title page is drawn all the same (and a file the
  service worker does not keep is out of reach, so the network is off); a
  new build on the server replaces the kept one at the next visits (the
  old cache dropped, the new page shown, offline too); the game embedded
  in a frame of a host page on the same server: with the keyboard in the
  host's text field, a click into the game and then Esc reach the game
  (it ends) and not the host's field.

    offline_test.py SITE_FOLDER
"""

import json
import os
import shutil
import struct
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True

from browser_support import Checks, Browser, Server  # noqa: E402
from game_on_page import page_message, title_page_shown  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

HOST_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>host</title></head>
<body style="margin:0">
<input id="field" style="position:absolute;left:8px;top:8px;width:200px">
<iframe id="game" style="position:absolute;left:20px;top:60px;border:0"
        width="700" height="560"></iframe>
<script>document.getElementById("game").src = new URLSearchParams(location.search).get("game");</script>
</body></html>
"""

KEPT_FILES = ["index.html", "app.js", "loopchase.js", "loopchase.wasm", "loopchase.webmanifest"]


def fetch(address, name):
    with urllib.request.urlopen(address + name, timeout=10) as reply:
        return reply.headers.get_content_type(), reply.read()


def png_size(data):
    """(width, height) of a PNG file, or None when it is not one."""
    if len(data) < 24 or data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


# The manifest -----------------------------------------------------------------

def check_manifest(browser, address, checks):
    kind, data = fetch(address, "loopchase.webmanifest")
    checks.check(kind == "application/manifest+json", f"the manifest is served as {kind}")
    manifest = json.loads(data)
    checks.check(manifest.get("display") == "standalone" and manifest.get("start_url") == "./" and
                 manifest.get("name") == "loopchase" and manifest.get("theme_color"),
                 "the manifest: name loopchase, display standalone, start_url ./, a theme colour")
    sizes = []
    for icon in manifest.get("icons", []):
        kind, data = fetch(address, icon["src"])
        width, height = map(int, icon["sizes"].split("x"))
        checks.check(kind == "image/png" and png_size(data) == (width, height),
                     f"the icon {icon['src']} is a {width} x {height} PNG ({kind}, {png_size(data)})")
        sizes.append(width)
    checks.check(sizes and max(sizes) >= 144, f"an icon of at least 144 pixels for a home screen: {sizes}")

    browser.driver.get(address)
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "the first visit draws the title page")
    seen = browser.driver.execute_cdp_cmd("Page.getAppManifest", {})
    checks.check(seen.get("url", "").endswith("/loopchase.webmanifest") and not seen.get("errors"),
                 f"Chromium finds the page's manifest and no error in it: {seen.get('errors')}")
    errors = browser.await_condition("installable", lambda: _installable(browser), 10)
    checks.check(errors == "installable", f"Chromium finds the page installable: {errors}")


def _installable(browser):
    """'installable' once Chromium sees nothing in the way (the worker
    needs a moment to take the page over), else None."""
    errors = browser.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}).get("installabilityErrors")
    return "installable" if not errors else None


# Offline ------------------------------------------------------------------------

KEPT_NAMES = "return caches.keys().then(names => names.filter(name => name.startsWith('loopchase-')));"


def kept_everything(browser):
    """The page is under the worker and the worker's cache holds every file."""
    return browser.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "if (!navigator.serviceWorker.controller) { done(false); return; }"
        "caches.keys().then(names => Promise.all(names.map(n => caches.open(n))))"
        ".then(caches => Promise.all(arguments[0].map(f => Promise.all(caches.map(c => c.match(f)))"
        "  .then(found => found.some(Boolean))))).then(found => done(found.every(Boolean)), () => done(false));",
        KEPT_FILES)


def offline(browser, off):
    browser.driver.execute_cdp_cmd("Network.enable", {})
    browser.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": off, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


def network_reached(browser):
    """Whether a file that the worker does not keep can be fetched."""
    return browser.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "fetch('host.html', {cache: 'no-store'}).then(r => done(r.ok), () => done(false));")


class Site:
    """The server of the copy of the site, which can be stopped for a while:
    a worker's own fetches are not under the page's network emulation."""

    def __init__(self, folder):
        self.folder = folder
        self.server = Server(folder)
        self.address = self.server.address

    def pause(self):
        self.server.stop()

    def resume(self):
        self.server = Server(self.folder, int(self.address.rsplit(":", 1)[1].strip("/")))

    def stop(self):
        self.server.stop()


def check_offline(browser, site, checks):
    browser.driver.get(site.address)
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "a visit with the network: the title page")
    checks.require(browser.await_condition("kept", lambda: kept_everything(browser), 10),
                   "the service worker holds the page and keeps its files")
    offline(browser, True)
    site.pause()
    try:
        checks.require(not network_reached(browser), "with the network off, a file not kept cannot be fetched")
        browser.driver.refresh()
        checks.check(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                     "reloaded with no network (nor server), the game starts: the title page")
        browser.driver.get(site.address + "index.html?from=home-screen")
        checks.check(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                     "with no network, the page opened with a query starts as well")
    finally:
        site.resume()
        offline(browser, False)


def check_update(browser, site, checks):
    browser.driver.get(site.address)
    checks.require(browser.await_condition("kept", lambda: kept_everything(browser), 10),
                   "before the update, the service worker keeps the page's files")
    old = browser.run(KEPT_NAMES)
    worker = os.path.join(site.folder, "service_worker.js")
    with open(worker) as f:
        text = f.read()
    with open(worker, "w") as f:
        f.write(text.replace('const BUILD = "', 'const BUILD = "next-'))
    page = os.path.join(site.folder, "index.html")
    with open(page) as f:
        text = f.read()
    with open(page, "w") as f:
        f.write(text.replace("<title>", '<meta name="build" content="next">\n<title>'))

    browser.driver.get(site.address)  # finds the new worker, which takes over
    names = browser.await_condition("new cache", lambda: _only_new(browser, old), 15)
    checks.check(names, f"a new build on the server replaces the kept one: {old} -> {names}")
    new_page = "return document.querySelector('meta[name=build]') !== null"
    browser.driver.get(site.address)
    checks.check(browser.run(new_page), "the next visit shows the new build's page")
    offline(browser, True)
    site.pause()
    try:
        browser.driver.refresh()
        checks.check(browser.run(new_page) and
                     browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                     "with no network, the new build starts")
    finally:
        site.resume()
        offline(browser, False)


def _only_new(browser, old):
    names = browser.run(KEPT_NAMES)
    return names if len(names) == 1 and names[0].startswith("loopchase-next-") and names != old else None


# In a frame -----------------------------------------------------------------------

def mouse_click(browser, x, y):
    for kind in ("mousePressed", "mouseReleased"):
        browser.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": "left", "buttons": 1 if kind == "mousePressed" else 0,
            "clickCount": 1})
        time.sleep(0.05)


def press_escape(browser):
    """Esc held for a few of the title page's passes, sent where the keyboard is."""
    ActionChains(browser.driver).key_down(Keys.ESCAPE).pause(0.2).key_up(Keys.ESCAPE).perform()


# In a frame, a handler in the game's page that keeps a press from moving the
# focus (as a page that reads touches may have).
KEEP_PRESS = "if (window.top !== window) addEventListener('mousedown', e => e.preventDefault(), true);"


def other_origin(address):
    """The same loopback server by another name: a page of another origin."""
    return address.replace("127.0.0.1", "localhost")


def frame_check(browser, address, checks, how):
    browser.driver.get(other_origin(address) + "host.html?game=" + address + "index.html")
    frame = browser.run("const r = document.getElementById('game').getBoundingClientRect(); return [r.left, r.top];")
    browser.driver.switch_to.frame("game")
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   f"{how}: embedded in another origin's frame, the game shows the title page")
    # Between the red box and the green line a click chooses nothing.
    left, top, width, height = browser.run(
        "const r = document.getElementById('canvas').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];")
    point = (frame[0] + left + 320.5 * width / 640, frame[1] + top + 110.5 * height / 480)
    browser.driver.switch_to.default_content()

    # The host takes the keys back between two clicks into the game.
    for typed in ("x", "xy"):
        field = browser.driver.find_element("id", "field")
        field.click()
        field.send_keys(typed[-1])
        checks.require(browser.run("return document.activeElement.id") == "field",
                       f"{how}: the host's field has the keys")
        mouse_click(browser, *point)
    press_escape(browser)
    checks.check(browser.run("return document.getElementById('field').value") == "xy",
                 f"{how}: after a click into the game, Esc does not reach the host's field")
    browser.driver.switch_to.frame("game")
    checks.check(browser.await_condition("ended", lambda: page_message(browser), 5) == ["The game has ended.", True],
                 f"{how}: after a click into the game, Esc reaches it: the game ends")
    browser.driver.switch_to.default_content()


def check_frame(browser, address, checks):
    frame_check(browser, address, checks, "a plain click")
    added = browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": KEEP_PRESS})
    try:
        frame_check(browser, address, checks, "a press kept from moving the focus")
    finally:
        browser.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": added["identifier"]})


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    checks = Checks()
    work = tempfile.mkdtemp(prefix="loopchase-offline-")
    site = os.path.join(work, "site")
    shutil.copytree(sys.argv[1], site)
    with open(os.path.join(site, "host.html"), "w") as f:
        f.write(HOST_PAGE)
    served = Site(site)
    browser = None
    try:
        browser = Browser()
        check_manifest(browser, served.address, checks)
        check_offline(browser, served, checks)
        check_update(browser, served, checks)
        browser.quit()
        browser = Browser()
        check_frame(browser, served.address, checks)
    except SystemExit:
        pass
    finally:
        if browser is not None:
            browser.quit()
        served.stop()
        shutil.rmtree(work, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
