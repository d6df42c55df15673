#!/usr/bin/python3
"""The board in headless Chromium: the game's page served by the board
starts under the board's content security policy; a game played on it in
MAXRUN, steered to a ring and out, is sent with "Submit to board" from the
page's memory and shows on the board's page with the score its replay
reached, the page's own; its watch link plays it on the page at its pace
to the picture it ended on. The page's "Submit a file" sends a chosen
recording, and the board's own form another, which lands on its
submission's page. A watch link to no game of the board, or to another
server, plays nothing of it. Served by another server the game's page has
no submit button and says so after a game.

    board_browser_test.py --board BIN --replay BIN --source DIR --site DIR
"""

import argparse
import os
import struct
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))

from board_support import Board, Checks, Folder, recording_of  # noqa: E402
from browser_support import RIGHT, Browser, Server  # noqa: E402
from game_on_page import (MODE_COLOUR, arena_shown, collect_ring_and_escape, page_message,  # noqa: E402
                          shows_text, start_run, title_page_shown)
from selenium.webdriver.common.by import By  # noqa: E402

MAXRUN_OFFSET = 896  # in high.dat


def shown(browser, element_id):
    return browser.run(f"const e = document.getElementById('{element_id}'); return e !== null && !e.hidden;")


def hint(browser):
    return browser.run("return document.getElementById('note').textContent")


def answer_prompt(browser, name):
    alert = browser.await_condition("the name's prompt", lambda: browser.driver.switch_to.alert, 10)
    alert.send_keys(name)
    alert.accept()


def submission_linked(c, browser, board, what, where):
    """The id of the submission whose page the page links (under the
    message that ends a game, or on the bar), once verified."""
    link = browser.await_condition("the submission's link",
                                   lambda: browser.driver.find_elements(By.CSS_SELECTOR, where + " a"), 10)
    href = link[0].get_attribute("href") if link else ""
    c.check("/submissions/" in href, f"{what}: the page links the submission: {href}")
    submission = href.rsplit("/", 1)[-1]
    board.wait_verified(submission)
    return submission


def play_and_submit(c, browser, board):
    """MAXRUN, one chaser: runs until one takes a ring and leaves the arena,
    then Esc on the results screen ends the game. The best score is the
    rings of the best run, at least the one taken, and the page's own
    high.dat holds it. "Submit to board" sends the game from memory; the
    board's replay reaches the same score."""
    c.check(not shown(browser, "submit-to-board"), "no game to send before one has ended")
    browser.click(40, 40, RIGHT)  # in the red box: MAXRUN
    if not browser.await_condition("MAXRUN", lambda: shows_text(browser, 3, 38, "MAXRUN      ", MODE_COLOUR), 5):
        c.check(False, "the right button in the red box chooses MAXRUN")
        return None
    began = time.monotonic()
    for attempt in range(4):
        start_run(browser)
        if not browser.await_condition("the arena", lambda: arena_shown(browser), 5):
            c.check(False, "a left click starts a run")
            return None
        if collect_ring_and_escape(browser):
            break
    else:
        c.check(False, "a run took its ring and escaped within four")
        return None
    time.sleep(1)  # a moment on the results screen, as a player takes
    browser.hold_key()
    ended = browser.await_condition("the game's end", lambda: page_message(browser), 10)
    c.check(ended and ended[0] == "The game has ended.", f"Esc on the results screen ends the game: {ended}")
    picture = browser.region(0, 0, 640, 480)
    played_s = time.monotonic() - began
    kept = browser.run("const f = Module.loopchaseRecordFiles().find(f => f.name === 'high.dat');"
                       "return f ? Array.from(f.bytes) : null;")
    best = struct.unpack_from("<i", bytes(kept), MAXRUN_OFFSET)[0] if kept and len(kept) >= 900 else 0
    c.check(best >= 1, f"the page's record of MAXRUN: {best}")
    c.check(browser.await_condition("the button", lambda: shown(browser, "submit-to-board"), 5),
            "after the game: Submit to board")
    browser.driver.find_element(By.ID, "submit-to-board").click()
    answer_prompt(browser, "Ann")
    submission = submission_linked(c, browser, board, "the game played", "#message #board-answer")
    _, found = board.get_json("/api/submissions/" + submission)
    c.equal((found["state"], found.get("scores")), ("accepted", {"maxrun": best}),
            "the board's replay of the game played: the page's score")
    return submission, best, picture, played_s


def submit_file(c, browser, board, game):
    """"Submit a file" sends a chosen recording with a name."""
    chooser = browser.driver.find_element(By.CSS_SELECTOR, "#bar input[type=file][accept='.lcr,.script']")
    browser.run("arguments[0].hidden = false;", chooser)  # a hidden input takes no file from the driver
    chooser.send_keys(game)
    answer_prompt(browser, "Eli")
    submission_linked(c, browser, board, "a chosen file", "#problem")


def submit_form(c, browser, address, other):
    """The board's own form, with no script: it lands on the submission's
    page, which shows it accepted, its score and the name escaped."""
    browser.driver.get(address + "/submit")
    browser.driver.find_element(By.NAME, "name").send_keys("Dee <b>")
    browser.driver.find_element(By.NAME, "recording").send_keys(other)
    browser.driver.find_element(By.TAG_NAME, "button").click()
    landed = browser.await_condition("the submission's page",
                                     lambda: "/submissions/" in browser.driver.current_url, 10)
    c.check(landed, f"the form lands on the submission's page: {browser.driver.current_url} "
                    f"{browser.driver.find_element(By.TAG_NAME, 'body').text}")
    deadline = time.monotonic() + 30
    while "accepted" not in browser.driver.page_source and time.monotonic() < deadline:
        time.sleep(0.2)
        browser.driver.refresh()
    c.check("SURVIVAL: 3" in browser.driver.page_source, "the submission's page: accepted, its score")
    c.check("Dee &lt;b&gt;" in browser.driver.page_source, "the submission's page: the name, escaped")


BOARD_ROWS = """
// Each mode's heading with its rows: place, name, score, and the watch link.
return Array.from(document.querySelectorAll('h2')).map(h => [h.textContent,
  Array.from(h.nextElementSibling.querySelectorAll('tr')).slice(1).map(row => {
    const cells = Array.from(row.querySelectorAll('td'));
    return [...cells.slice(0, 3).map(cell => cell.textContent), row.querySelector('a').href];
  })]);
"""


def check_board_page(c, browser, address, played, best):
    browser.driver.get(address + "/")
    modes = dict(browser.run(BOARD_ROWS))
    rows = {mode: [row[:3] for row in entries] for mode, entries in modes.items()}
    c.equal(rows, {"ESCAPE": [], "SURVIVAL": [["1", "Eli", "3"], ["2", "Dee <b>", "3"]],
                   "MAXRUN": [["1", "Ann", str(best)]]},
            "the board's page: the names as typed, the replay's scores, the earlier first")
    links = [row[3] for row in modes.get("MAXRUN", [])]
    c.equal(links, [address + "/play/#watch=/recordings/" + played], "the watch link of the game played")


def watch_from_board(c, browser, played, picture, played_s):
    """The game's watch link, followed from the board's page, fetches the
    game and plays it at its pace (no faster than its runs were played) to
    its end, on the very picture it ended on."""
    link = browser.driver.find_element(By.CSS_SELECTOR, f"a[href='/play/#watch=/recordings/{played}']")
    link.click()
    watching = browser.await_condition("watching", lambda: "Watching a game from this server's score board"
                                       in hint(browser), 10)
    c.check(watching, f"the watch link's page says it watches the board's game: {hint(browser)!r}")
    started = time.monotonic()
    ended = browser.await_condition("the watch's end", lambda: page_message(browser), played_s + 60)
    took = time.monotonic() - started
    c.check(ended and ended[0] == "The recording has ended.", f"the watch plays the game to its end: {ended}")
    c.check(took >= 0.8 * played_s, f"at the game's pace: {took:.1f} s, its runs played in {played_s:.1f} s")
    c.check(browser.region(0, 0, 640, 480) == picture, "the watch ends on the picture the game ended on")
    said = browser.run("return document.getElementById('problem').textContent")
    c.equal(said, "", "the watch meets every check of the recording")


def watch_links_elsewhere(c, browser, address):
    """A watch link names a recording of this board by its hash, or
    nothing: the page fetches from no other server and plays no other
    game."""
    cases = [
        ("/recordings/" + "0" * 64, "message", "could not be watched: this server keeps no such game"),
        ("//127.0.0.2:1/recordings/" + "0" * 64, "problem", "names no recording of a score board"),
        ("https://example.org/recordings/" + "0" * 64, "problem", "names no recording of a score board"),
    ]
    for path, where, said in cases:
        browser.driver.get("about:blank")
        browser.driver.get(address + "/play/#watch=" + path)
        text = lambda: browser.run(f"return document.getElementById('{where}').textContent")  # noqa: E731
        c.check(browser.await_condition("said", lambda: said in text(), 10), f"#watch={path}: {text()!r}")
        if where == "problem":
            c.check(browser.await_condition("title", lambda: title_page_shown(browser), 30),
                    f"#watch={path}: the page plays instead")


def without_a_board(c, site):
    """Served by another server, the page has no submit button, and after a
    game says that no board takes it."""
    server = Server(site)
    browser = Browser()
    try:
        browser.driver.get(server.address + "/")
        c.check(browser.await_condition("the title page", lambda: title_page_shown(browser), 30),
                "without a board: the game starts")
        browser.click(320, 300)
        browser.hold_key()
        c.check(browser.await_condition("the end", lambda: page_message(browser), 10), "without a board: Esc ends")
        said = browser.await_condition("said", lambda: browser.run(
            "return document.getElementById('problem').textContent"), 5)
        c.check(said and "No score board here" in said, f"without a board: the page says so: {said!r}")
        c.equal([shown(browser, "submit-to-board"), shown(browser, "submit-file")], [False, False],
                "without a board: no submit buttons")
    finally:
        browser.quit()
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--board", "--replay", "--source", "--site"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    c = Checks()
    with Folder() as folder:
        game, other = folder.join("game.script"), folder.join("other.script")
        for path, tail in ((game, b""), (other, b"# another copy\n")):
            with open(path, "wb") as f:
                f.write(recording_of(args.source, "road.script") + tail)
            os.chmod(path, 0o644)
        board = Board(os.path.abspath(args.board), os.path.abspath(args.replay), folder.join("data"),
                      ["--web", os.path.abspath(args.site)])
        browser = Browser()
        address = f"http://127.0.0.1:{board.port}"
        try:
            browser.driver.get(address + "/play/")
            c.check(browser.await_condition("the title page", lambda: title_page_shown(browser), 30),
                    "the game's page starts under the board's policy")
            c.check(browser.await_condition("the button", lambda: shown(browser, "submit-file"), 10),
                    "the page from a board: Submit a file")
            submit_file(c, browser, board, game)
            played = play_and_submit(c, browser, board)
            submit_form(c, browser, address, other)
            if played:
                check_board_page(c, browser, address, *played[:2])
                watch_from_board(c, browser, played[0], *played[2:])
            watch_links_elsewhere(c, browser, address)
        finally:
            browser.quit()
            board.stop()
        without_a_board(c, os.path.abspath(args.site))
    for failure in c.failures:
        print("FAILED:", failure)
    print(f"board in the browser: {'ok' if not c.failures else f'{len(c.failures)} failures'}")
    return 0 if not c.failures else 1


if __name__ == "__main__":
    sys.exit(main())
