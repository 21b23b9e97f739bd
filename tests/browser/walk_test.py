#!/usr/bin/env python3
"""The browser walk's checks of a page, on pages made for them: a wrong
page fails its step, with the step and the page's text in the message,
and the right page passes; the layout checks of pagechecks.py find a
squeezed column, a menu away from its radio button and a file path that
moved, and pass the pages without them.

Runs in the walk's own browser (Debian's chromium-headless-shell or
chromium, through chromedriver and python3-selenium); exit status 77
when they are not installed.
"""

import os
import random
import shutil
import struct
import sys
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagechecks  # noqa: E402
import walk  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# A GIF of one pixel, and bytes that no picture decodes from.
PIXEL = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="
NO_PICTURE = "data:image/gif;base64,AAAAAAAA"


def page(body, title="Q9Web - //depot/main/ - host"):
    return "data:text/html;charset=utf-8," + urllib.parse.quote(
        "<!DOCTYPE html><html><head><title>%s</title></head><body>%s</body></html>" % (
            title, body))


# (what, page, expected texts, the failure's words or None when it passes)
CASES = [
    ("the right page", page('<p>main.c #4/4</p><img src="%s">' % PIXEL), "main.c #4/4", None),
    ("a no-break space counts as a blank", page("<p>main.c&nbsp;#4/4</p>"), "main.c #4/4", None),
    ("every expected text", page("<p>Sync:</p><p>Head Revision</p>"),
     ("Sync:", "Head Revision"), None),
    ("a table cell's tab counts as a blank",
     page("<table><tr><td>Branch:</td><td>main-to-rel-1.0</td></tr></table>"),
     "Branch: main-to-rel-1.0", None),
    ("a text box's content counts", page("<textarea>The 1.0 release line.</textarea>"),
     "The 1.0 release line.", None),
    ("a path that is not there",
     page("<p>//depot/main/nosuch.c</p><p>The path entered could not be found.</p>"),
     "nosuch.c", "the page says 'could not be found'"),
    ("a refused request",
     page("<p>Request refused: it would change data, and it did not come from a page of this"
          " server.</p>"), "Sync", "the page says 'Request refused'"),
    ("an error box", page('<table><tr><td><Font color="red">No such file.</Font></td></tr>'
                          "</table><p>Sync:</p>"), "Sync:",
     "the page shows an error box: No such file."),
    ("an error box's upper-case colour", page('<font color="RED">Gone.</font><p>Sync:</p>'),
     "Sync:", "the page shows an error box: Gone."),
    ("the error page", page("<p>Sync:</p>", title="Q9Web - Error - host"), "Sync:",
     "the page is an error page"),
    ("an image that decodes to no picture",
     page('<p>Sync:</p><img src="%s" alt="x">' % NO_PICTURE), "Sync:",
     "images that did not load: " + NO_PICTURE),
    ("the expected text only in the title", page("<p>other</p>", title="Q9Web - main.c"),
     "main.c", "not on the page: 'main.c'"),
    ("the expected text only in a hidden element",
     page('<p>other</p><div style="display:none">Edit Branch Spec...</div>'),
     "Edit Branch Spec...",
     "not on the page: 'Edit Branch Spec...'"),
    ("one expected text missing", page("<p>Sync:</p>"), ("Sync:", "Head Revision"),
     "not on the page: 'Head Revision'"),
]


# The one walk whose browser every case shares (a browser takes seconds
# to start).
SHARED = []


def setUpModule():
    shared = walk.Walk(os.path.abspath(SOURCE), None, "normal")
    SHARED.append(shared)
    shared.start_browser()


def tearDownModule():
    while SHARED:
        SHARED.pop().close()


class InBrowser(unittest.TestCase):
    """Cases that share one walk's browser, each starting with its logs
    read, so that an earlier case's pages leave nothing in them."""

    @classmethod
    def setUpClass(cls):
        cls.walk = SHARED[0]

    def setUp(self):
        for log in ("browser", "performance"):
            self.walk.driver.get_log(log)


class PageChecks(InBrowser):
    def visit(self, url, step):
        """The walk's checks of a step on url: None, or the failure."""
        self.walk.driver.get(url)
        try:
            page = self.walk.settled("step 1 (x)", step)
            self.walk.check_clean("step 1 (x)", page, step)
            self.walk.check_expected("step 1 (x)", step, page)
        except walk.WalkFailed as e:
            return str(e)
        return None

    def test_pages(self):
        for what, url, expect, failure in CASES:
            with self.subTest(what):
                step = walk.Step("x", url="/", expect=expect)
                got = self.visit(url, step)
                if failure is None:
                    self.assertIsNone(got)
                    continue
                self.assertIsNotNone(got, "the page passed")
                self.assertIn("step 1 (x): " + failure, got)
                # The message names the step and shows the page's text.
                self.assertIn("step: open /, expecting", got)
                self.assertIn("    | ", got)

    def test_script_error(self):
        got = self.visit(page("<p>Sync:</p><script>undefinedFunction();</script>"),
                         walk.Step("x", url="/", expect="Sync:"))
        self.assertIsNotNone(got, "the page passed")
        self.assertIn("the browser logged errors", got)
        self.assertIn("undefinedFunction", got)

    def test_failure_shows_the_page_text(self):
        got = self.visit(page("<p>first line</p><p>The path entered could not be found.</p>"),
                         walk.Step("x", url="/", expect="first line"))
        self.assertIn("    | first line\n", got)
        self.assertIn("    | The path entered could not be found.", got)

    def test_step_needs_an_expected_text(self):
        with self.assertRaises(ValueError):
            walk.Step("x", url="/")
        with self.assertRaises(ValueError):
            walk.Step("x", url="/", expect=("Sync:", ""))
        with self.assertRaises(ValueError):
            walk.Step("x", url="/", link="a", expect="Sync:")


# The layout checks of pagechecks.py, each on a page that has the fault
# and on one that does not.
SQUEEZED = ("File saved at Wed, 16 Dec 2026 10:00:32 UTC. You still need to submit this "
            "file's changelist to update the head revision of the file in the depot.")
MENU = ('<select name="OptionRes" onfocus="setCheckedValue(document.forms[\'Run\']'
        '.elements[\'Option\'], \'automatic\')"><option>Accept safe changes</option></select>')


def radios(after_automatic=""):
    return ('<table><tr><td>Options:</td><td><input type="radio" name="Option" '
            'value="interactive" checked></td><td>Interactively</td></tr>'
            '<tr><td></td><td><input type="radio" name="Option" value="automatic"></td>'
            '<td>Automatically %s</td></tr></table>' % after_automatic)


def file_status(first_column):
    return ('<table width="100%%"><tr><td><div id="showBlockIcon" style="width:%dpx">-</div>'
            '</td><td width="100%%"><span class="path">//depot/main/a.c</span></td></tr></table>'
            % first_column)


LAYOUT_CASES = [
    ("a page wider than the window", '<div style="width:2000px">wide</div>',
     pagechecks.check_layout, "px wide in a window of "),
    ("a page as wide as the window", "<div>narrow</div>", pagechecks.check_layout, None),
    ("a sentence in a 55-pixel cell",
     '<table width="100%%"><tr><td style="width:55px">%s</td><td width="100%%"></td></tr>'
     '</table>' % SQUEEZED, pagechecks.check_squeezed_text, "is squeezed into a column"),
    ("the sentence in a wide cell", '<table width="100%%"><tr><td>%s</td></tr></table>' % SQUEEZED,
     pagechecks.check_squeezed_text, None),
    ("the menu above the form's table",
     '<form name="Run">%s%s</form>' % (MENU, radios()), pagechecks.check_choice_lines,
     "stands away from its radio button Option=automatic"),
    ("the menu after its radio's label", '<form name="Run">%s</form>' % radios(MENU),
     pagechecks.check_choice_lines, None),
]


# What read_page hands each layout check: the key of its findings.
READ_AT_ONCE = {pagechecks.check_layout: "layout",
                pagechecks.check_squeezed_text: "squeezed",
                pagechecks.check_choice_lines: "choices"}


class LayoutChecks(InBrowser):
    """Each check alone, reading the page itself, and with what read_page
    read for every check at once (as the walk runs them)."""

    def test_pages(self):
        for what, body, check, failure in LAYOUT_CASES:
            for alone in (True, False):
                with self.subTest(what, alone=alone):
                    self.walk.driver.get(page(body))
                    if alone:
                        problems = check(self.walk.driver)
                    else:
                        found = pagechecks.read_page(self.walk.driver)[READ_AT_ONCE[check]]
                        problems = check(self.walk.driver, found)
                    if failure is None:
                        self.assertEqual(problems, [])
                    else:
                        self.assertEqual(len(problems), 1, problems)
                        self.assertIn(failure, problems[0])

    def test_file_path_keeps_its_place(self):
        for alone in (True, False):
            with self.subTest(alone=alone):
                place = pagechecks.FilePathPlace()

                def check(body, name):
                    self.walk.driver.get(page(body))
                    if alone:
                        return place.check(self.walk.driver, name)
                    return place.check(self.walk.driver, name,
                                       pagechecks.read_page(self.walk.driver)["pathX"])
                self.assertEqual(check(file_status(20), "step 1 (file page)"), [])
                self.assertEqual(check("<p>no status block</p>", "step 2 (folder page)"), [])
                self.assertEqual(check(file_status(20), "step 3 (file page)"), [])
                problems = check(file_status(200), "step 4 (command result)")
                self.assertEqual(len(problems), 1, problems)
                self.assertIn("on step 1 (file page)", problems[0])


# --- the pixels of a screenshot ------------------------------------------------

def paeth(left, up, corner):
    p = left + up - corner
    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
    return left if pa <= pb and pa <= pc else up if pb <= pc else corner


def encode_png(width, rows, channels, kinds):
    """A PNG of the rows (bytes of width pixels of channels bytes each),
    the rows filtered by turns with the filters of kinds (0 to 4)."""
    raw, previous = b"", bytes(width * channels)
    for y, row in enumerate(rows):
        kind = kinds[y % len(kinds)]
        out = bytearray()
        for i, value in enumerate(row):
            left = row[i - channels] if i >= channels else 0
            corner = previous[i - channels] if i >= channels else 0
            base = (0, left, previous[i], (left + previous[i]) // 2,
                    paeth(left, previous[i], corner))[kind]
            out.append((value - base) & 0xFF)
        raw += bytes([kind]) + bytes(out)
        previous = row

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 2 if channels == 3 else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


class PngPixels(unittest.TestCase):
    """png_pixels gives back every pixel whatever filter each row has."""

    def test_every_filter_of_rgb_and_rgba(self):
        generator = random.Random(7)
        width, height = 37, 11
        for channels in (3, 4):
            rows = [bytes(generator.randrange(256) for _ in range(width * channels))
                    for _ in range(height)]
            # Runs of the same bytes too, where a byte's sum with the one
            # above overflows in every column.
            rows[3] = b"\xff" * (width * channels)
            rows[4] = b"\x81" * (width * channels)
            for kinds in ([0], [1], [2], [3], [4], [0, 1, 2, 3, 4], [2, 2, 4, 2, 0]):
                with self.subTest(channels=channels, filters=kinds):
                    got_width, got_height, got = pagechecks.png_pixels(
                        encode_png(width, rows, channels, kinds))
                    self.assertEqual((got_width, got_height), (width, height))
                    for y in range(height):
                        self.assertEqual(
                            [got[y][x] for x in range(width)],
                            [tuple(rows[y][x * channels:x * channels + 3]) for x in range(width)],
                            "row %d" % y)


def header(colour, background):
    return ('<table class="fHeader" width="100%%" style="background:%s"><tr><td>'
            '<span class="statusLabel" style="color:%s">Client:</span> '
            '<span class="statusPath" style="color:%s">//depot/main/...</span></td></tr>'
            '</table>' % (background, colour, colour))


class HeaderContrast(InBrowser):
    """The header's texts against what is drawn behind them, the check
    alone and with what read_page read; the texts shown again after."""

    def test_pages(self):
        for what, body, failure in [
                ("dark text on white", header("#000000", "#ffffff"), None),
                ("grey text on a lighter grey", header("#777777", "#999999"),
                 "'Client:' in rgb(119, 119, 119) over rgb(153, 153, 153)"),
                ("white text on a dark picture", header("#ffffff", "#203040"), None)]:
            for alone in (True, False):
                with self.subTest(what, alone=alone):
                    driver = self.walk.driver
                    driver.get(page(body))
                    if alone:
                        problems = pagechecks.check_header_contrast(driver)
                    else:
                        found = pagechecks.read_page(driver)
                        problems = pagechecks.check_header_contrast(driver, found["header"],
                                                                    found["width"])
                    if failure is None:
                        self.assertEqual(problems, [])
                    else:
                        self.assertEqual(len(problems), 2, problems)
                        self.assertIn(failure, problems[0])
                    self.assertEqual(driver.execute_script(
                        "return document.querySelector('.statusLabel').style.color"),
                        driver.execute_script(
                            "return document.querySelector('.statusPath').style.color"))
                    self.assertNotEqual(driver.execute_script(
                        "return document.querySelector('.statusLabel').style.color"),
                        "transparent")


# Pages that a small server of the test sends as they are, for check_step,
# which reads the bytes the server sent from the browser's log.
SERVED = {
    "/clean": ("text/html", "<!DOCTYPE html><html><head><title>x</title></head>"
                            "<body><p>clean</p></body></html>"),
    "/tidy-error": ("text/html", "<!DOCTYPE html><html><head><title>x</title></head>"
                                 "<body><foo>unknown</foo></body></html>"),
    "/raw-ampersand": ("text/html", '<!DOCTYPE html><html><head><title>x</title></head>'
                                    '<body><a href="?a=1&b=2">link</a></body></html>'),
    "/squeezed": ("text/html", "<!DOCTYPE html><html><head><title>x</title></head><body>"
                               '<table width="100%%"><tr><td style="width:55px">%s</td>'
                               '<td width="100%%"></td></tr></table></body></html>' % SQUEEZED),
    "/feed": ("application/rss+xml", "<rss><foo>not a page & no HTML</foo></rss>"),
}


class StepChecks(InBrowser):
    """check_step on pages a server sent: every check of a step at once,
    tidy's on the bytes sent."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.site = walk.serve_pages(lambda path: SERVED[path])

    @classmethod
    def tearDownClass(cls):
        cls.site.shutdown()
        cls.site.server_close()
        super().tearDownClass()

    def test_pages(self):
        for path, failure in [("/clean", None),
                              ("/tidy-error", "Error: <foo> is not recognized!"),
                              ("/raw-ampersand", 'a raw "&" in the attribute value \'?a=1&b=2\''),
                              ("/squeezed", "is squeezed into a column"),
                              ("/feed", None)]:
            with self.subTest(path):
                self.walk.driver.get("http://127.0.0.1:%d%s" % (self.site.server_address[1],
                                                                path))
                try:
                    pagechecks.check_step(self.walk.driver, 3, "a step")
                    got = None
                except pagechecks.PageCheckFailed as e:
                    got = str(e)
                if failure is None:
                    self.assertIsNone(got)
                else:
                    self.assertIsNotNone(got, "the page passed")
                    self.assertIn("the page's checks failed:", got)
                    self.assertIn(failure, got)


def main():
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("python3-selenium is not installed (scripts/install-deps.sh installs it)")
        return 77
    if not walk.browser_program()[0] or not shutil.which("chromedriver"):
        print("chromium or chromedriver is not installed (scripts/install-deps.sh installs them)")
        return 77
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
