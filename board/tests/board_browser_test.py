#!/usr/bin/python3
"""The board in headless Chromium: the game's page served by the board
starts and shows its title page under the board's content security
policy, and its "Submit to board" button sends a recording; a recording
sent with the board's own form lands on its submission's page, which shows
it accepted; the board's page shows the score its replay reached, with a
watch link into the game's page. Served by another server the game's page
has no submit button.

    board_browser_test.py --board BIN --replay BIN --source DIR --site DIR
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))

from board_support import Board, Checks, Folder, recording_of  # noqa: E402
from browser_support import Browser, Server  # noqa: E402
from game_on_page import title_page_shown  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


def submit_button(browser):
    return browser.driver.find_elements(By.ID, "submit-to-board")


def submit_from_game_page(c, browser, board, game):
    """The game's page from a board has a "Submit to board" button: a chosen
    recording and a name go to the board, and the page links the
    submission."""
    c.check(browser.await_condition("the button", lambda: submit_button(browser), 10), "the page's submit button")
    chooser = browser.driver.find_element(By.CSS_SELECTOR, "#bar input[type=file][accept='.lcr,.script']")
    browser.run("arguments[0].hidden = false;", chooser)  # a hidden input takes no file from the driver
    chooser.send_keys(game)
    alert = browser.await_condition("the name's prompt", lambda: browser.driver.switch_to.alert, 10)
    alert.send_keys("Eli")
    alert.accept()
    link = browser.await_condition("the submission's link",
                                   lambda: browser.driver.find_elements(By.CSS_SELECTOR, "#problem a"), 10)
    href = link[0].get_attribute("href") if link else ""
    c.check("/submissions/" in href, f"the page links the submission: {href}")
    board.wait_verified(href.rsplit("/", 1)[-1])


def without_a_board(c, site):
    """Served by another server, the page has no submit button."""
    server = Server(site)
    browser = Browser()
    try:
        browser.driver.get(server.address + "/")
        c.check(browser.await_condition("the title page", lambda: title_page_shown(browser), 30),
                "without a board: the game starts")
        time.sleep(1)
        c.equal(submit_button(browser), [], "without a board: no submit button")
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
            submit_from_game_page(c, browser, board, game)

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

            browser.driver.get(address + "/")
            cells = [cell.text for cell in browser.driver.find_elements(By.CSS_SELECTOR, "td")]
            c.equal([cells[:3], cells[6:9]], [["1", "Eli", "3"], ["2", "Dee <b>", "3"]],
                    "the board's page: the names as typed, the replay's scores, the earlier first")
            links = [a.get_attribute("href") for a in browser.driver.find_elements(By.LINK_TEXT, "watch")]
            c.check(links and links[0].startswith(address + "/play/#watch=/recordings/"), f"the watch link: {links}")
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
