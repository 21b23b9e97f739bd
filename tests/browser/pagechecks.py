"""What a user sees on a page of the browser walk, checked in the browser.

- Contrast: the header's values and labels are readable over what is drawn
  behind them (WCAG contrast of at least 4.5:1 against every pixel behind
  the text, sampled from a screenshot with the text itself hidden).
- Layout: the page fits the window's width without a horizontal scroll bar,
  and the header, the tabs and the toolbar do not overlap; no text is
  squeezed into a narrow column; a menu that picks a radio button's
  choice stands on that radio's line; the file's path stands at the same
  place on every file page of the walk.
- HTML: the bytes the server sent for the page give no error in tidy.

Besides, a screenshot of the page for a person to look at (save_screenshot).

The browser is a selenium driver of Chromium whose performance log is on
(the raw page is read from the DevTools protocol, so that no page is asked
for twice: a second request could run a command again).
"""

import base64
import json
import os
import re
import shutil
import struct
import subprocess
import threading
import zlib

MIN_CONTRAST = 4.5


class PageCheckFailed(Exception):
    pass


# --- pixels -----------------------------------------------------------------

class PixelRow:
    """A row of a decoded picture: row[x] is the (R, G, B) of pixel x."""

    def __init__(self, line, channels):
        self.line = line
        self.channels = channels

    def __getitem__(self, x):
        at = x * self.channels
        return tuple(self.line[at:at + 3])


def add_bytes(a, b):
    """The bytes of a and b added one by one, each sum modulo 256: every
    byte at once, as the bits of two integers whose bytes carry nothing
    into each other (the sum of their low seven bits, the top bit put
    back by exclusive or)."""
    n = len(a)
    low = int.from_bytes(b"\x7f" * n, "little")
    x, y = int.from_bytes(a, "little"), int.from_bytes(b, "little")
    return (((x & low) + (y & low)) ^ ((x ^ y) & ~low)).to_bytes(n, "little")


def unfilter(kind, line, previous, channels):
    """A row of a PNG picture without its filter (kind 0 to 4), given the
    row above it (unfiltered)."""
    if kind == 0:
        return bytes(line)
    if kind == 2:
        return add_bytes(line, previous)
    line = bytearray(line)
    for i in range(len(line)):
        left = line[i - channels] if i >= channels else 0
        up = previous[i]
        corner = previous[i - channels] if i >= channels else 0
        if kind == 1:
            line[i] = (line[i] + left) & 0xFF
        elif kind == 3:
            line[i] = (line[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            near = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            line[i] = (line[i] + near) & 0xFF
        else:
            raise PageCheckFailed("unknown PNG filter %d" % kind)
    return bytes(line)


def png_pixels(data):
    """The width, height and rows (PixelRow) of an 8-bit PNG without
    interlace (RGB or RGBA), as Chromium writes its screenshots."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PageCheckFailed("the screenshot is not a PNG image")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise PageCheckFailed("unexpected PNG format %d/%d/%d" % (depth, colour, interlace))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytes(stride), 0
    for _ in range(height):
        line = unfilter(raw[at], raw[at + 1:at + 1 + stride], previous, channels)
        at += 1 + stride
        rows.append(PixelRow(line, channels))
        previous = line
    return width, height, rows


def luminance(rgb):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def css_rgb(text):
    found = re.match(r"rgba?\((\d+),\s*(\d+),\s*(\d+)", text)
    if not found:
        raise PageCheckFailed("no colour in %r" % text)
    return tuple(int(v) for v in found.groups())


# --- the checks --------------------------------------------------------------

HEADER_TEXTS = ("table.fHeader .connectionField a", "table.fHeader .statusLabel",
                "table.fHeader .statusPath")


# Each check reads the page through a script function of its own: alone,
# a check runs it (run_function); check_step runs them all at once
# (read_page) and hands each check what its function found.

def run_function(driver, function, *args):
    """What the script function returns for args, run on the page."""
    return driver.execute_script("return (%s).apply(null, arguments);" % function, *args)


# The header's texts and their places, each hidden (its colour made
# transparent, the old one kept in data-q9-colour) for the screenshot of
# what is drawn behind it; the window scrolled to its top first.
HEADER_FUNCTION = """function (selectors) {
    window.scrollTo(0, 0);
    var found = [];
    selectors.forEach(function (selector) {
      document.querySelectorAll(selector).forEach(function (e) {
        var r = e.getBoundingClientRect();
        if (r.width < 1 || r.height < 1 || !e.textContent.trim()) return;
        found.push({text: e.textContent.trim(), colour: getComputedStyle(e).color,
                    x: r.left, y: r.top, w: r.width, h: r.height});
        e.setAttribute('data-q9-colour', e.style.color);
        e.style.color = 'transparent';
      });
    });
    return found;
  }"""


def check_header_contrast(driver, texts=None, width=None):
    """Every header text against every pixel drawn behind it. texts and
    width: what HEADER_FUNCTION found (the texts already hidden) and the
    window's inner width, when read_page read them."""
    if texts is None:
        texts = run_function(driver, HEADER_FUNCTION, list(HEADER_TEXTS))
    if not texts:
        return []
    if width is None:
        width = driver.execute_script("return window.innerWidth")
    # The window's top down to the lowest header text's bottom: every
    # pixel behind a text, and none of the rest of the page.
    clip = {"x": 0, "y": 0, "width": width,
            "height": max(t["y"] + t["h"] for t in texts) + 1, "scale": 1}
    try:
        # Encoded for speed, the picture's rows are filtered in the one way
        # png_pixels undoes fast.
        shot = base64.b64decode(driver.execute_cdp_cmd(
            "Page.captureScreenshot",
            {"format": "png", "clip": clip, "optimizeForSpeed": True})["data"])
    finally:
        driver.execute_script("""
            document.querySelectorAll('[data-q9-colour]').forEach(function (e) {
              e.style.color = e.getAttribute('data-q9-colour');
              e.removeAttribute('data-q9-colour');
            });""")
    width, height, rows = png_pixels(shot)
    scale = width / clip["width"]
    problems = []
    for t in texts:
        colour = css_rgb(t["colour"])
        x0, y0 = int(t["x"] * scale), int(t["y"] * scale)
        x1 = min(width, int((t["x"] + t["w"]) * scale))
        y1 = min(height, int((t["y"] + t["h"]) * scale))
        behind = {rows[y][x] for y in range(y0, y1) for x in range(x0, x1)}
        if not behind:
            continue
        worst = min(behind, key=lambda c: contrast(c, colour))
        if contrast(worst, colour) < MIN_CONTRAST:
            problems.append("%r in rgb%s over rgb%s: contrast %.2f" % (
                t["text"], colour, worst, contrast(worst, colour)))
    return problems


LAYOUT_FUNCTION = """function () {
    var d = document.documentElement;
    function box(selector) {
      var e = document.querySelector(selector);
      if (!e) return null;
      var r = e.getBoundingClientRect();
      return {left: r.left, top: r.top + window.scrollY, right: r.right,
              bottom: r.bottom + window.scrollY};
    }
    return {scroll: d.scrollWidth, client: d.clientWidth,
            header: box('table.fHeader'), tabs: box('table.tabbar'),
            toolbar: box('tr.toolbar')};
  }"""


def check_layout(driver, found=None):
    """No horizontal scroll bar; header, tabs and toolbar side by side or
    one above the other, never over each other. found: what
    LAYOUT_FUNCTION found, when read_page read it."""
    if found is None:
        found = run_function(driver, LAYOUT_FUNCTION)
    problems = []
    if found["scroll"] > found["client"]:
        problems.append("the page is %dpx wide in a window of %dpx" % (found["scroll"],
                                                                      found["client"]))
    boxes = [(name, found[name]) for name in ("header", "tabs", "toolbar") if found[name]]
    for i, (a, ba) in enumerate(boxes):
        for b, bb in boxes[i + 1:]:
            if (ba["left"] < bb["right"] - 1 and bb["left"] < ba["right"] - 1 and
                    ba["top"] < bb["bottom"] - 1 and bb["top"] < ba["bottom"] - 1):
                problems.append("the %s (%s) and the %s (%s) overlap" % (a, ba, b, bb))
    header = found["header"]
    if header and header["right"] - header["left"] < found["client"] * 0.95:
        problems.append("the header is %dpx wide in a window of %dpx" % (
            header["right"] - header["left"], found["client"]))
    return problems


# A text squeezed into a narrow column: at least this many characters,
# broken into at least MIN_SQUEEZED_LINES lines of fewer than
# MAX_SQUEEZED_LINE characters on average (a sentence in a 55-pixel cell).
MIN_SQUEEZED_TEXT = 30
MIN_SQUEEZED_LINES = 3
MAX_SQUEEZED_LINE = 12


SQUEEZED_FUNCTION = """function (minText, minLines, maxLine) {
    var out = [];
    var walker = document.createTreeWalker(document.body || document.documentElement,
                                           NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      var text = node.textContent.replace(/\s+/g, ' ').trim();
      if (text.length < minText) continue;
      var range = document.createRange();
      range.selectNodeContents(node);
      var tops = {};
      Array.from(range.getClientRects()).forEach(function (r) {
        if (r.width > 0 && r.height > 0) tops[Math.round(r.top)] = 1;
      });
      var lines = Object.keys(tops).length;
      var box = range.getBoundingClientRect();
      if (lines >= minLines && text.length / lines < maxLine)
        out.push({text: text.slice(0, 60), lines: lines, width: Math.round(box.width)});
    }
    return out;
  }"""
SQUEEZED_ARGS = (MIN_SQUEEZED_TEXT, MIN_SQUEEZED_LINES, MAX_SQUEEZED_LINE)


def check_squeezed_text(driver, found=None):
    """No text of a sentence's length stands in a column so narrow that it
    breaks after every word or two. found: what SQUEEZED_FUNCTION found,
    when read_page read it."""
    if found is None:
        found = run_function(driver, SQUEEZED_FUNCTION, *SQUEEZED_ARGS)
    return ["%r is squeezed into a column %dpx wide (%d lines)" % (f["text"], f["width"],
                                                                  f["lines"]) for f in found]


# How far below its radio button's line a menu of the radio's choice may
# stand (the line under a radio's heading label).
MAX_CHOICE_DROP = 40


CHOICE_FUNCTION = """function (maxDrop) {
    var out = [];
    document.querySelectorAll('select[onfocus*="setCheckedValue"]').forEach(function (s) {
      var m = /'([^']*)'\)\s*$/.exec(s.getAttribute('onfocus'));
      var form = s.form;
      if (!m || !form || !s.offsetParent) return;
      var radio = Array.from(form.querySelectorAll('input[type="radio"]')).filter(
          function (r) { return r.value === m[1] && r.offsetParent; })[0];
      if (!radio) return;
      var a = s.getBoundingClientRect(), b = radio.getBoundingClientRect();
      var above = a.bottom <= b.top, below = a.top > b.bottom + maxDrop;
      if (above || below || a.left < b.left)
        out.push({select: s.name, radio: radio.name + '=' + radio.value,
                  sx: Math.round(a.left), sy: Math.round(a.top),
                  rx: Math.round(b.left), ry: Math.round(b.top)});
    });
    return out;
  }"""


def check_choice_lines(driver, found=None):
    """A menu that picks the choice of a radio button (its focus handler
    sets that radio) stands with it: on its line or the line below, never
    above it nor to its left. found: what CHOICE_FUNCTION found, when
    read_page read it."""
    if found is None:
        found = run_function(driver, CHOICE_FUNCTION, MAX_CHOICE_DROP)
    return ["the menu %s (at %d,%d) stands away from its radio button %s (at %d,%d)" % (
        f["select"], f["sx"], f["sy"], f["radio"], f["rx"], f["ry"]) for f in found]


PATH_X_FUNCTION = """function () {
    var toggle = document.getElementById('showBlockIcon');
    var row = toggle && toggle.closest('tr');
    var path = row && row.querySelector('span.path');
    return path ? Math.round(path.getBoundingClientRect().left) : null;
  }"""


def file_path_x(driver):
    """The x position of the file's path in a file page's status block,
    or None on a page without one."""
    return run_function(driver, PATH_X_FUNCTION)


# What a check is handed when read_page did not read it for the check.
NOT_READ = object()


class FilePathPlace:
    """Where the file pages of a walk put the file's path: the first file
    page sets it, and every later one must put it there too (a pane below
    the status block must not widen its columns)."""

    def __init__(self):
        self.x = None
        self.first = None

    def check(self, driver, name, x=NOT_READ):
        """x: the path's place as read_page read it (file_path_x)."""
        if x is NOT_READ:
            x = file_path_x(driver)
        if x is None:
            return []
        if self.x is None:
            self.x, self.first = x, name
            return []
        if abs(x - self.x) > 1:
            return ["the file's path stands at x=%dpx, at x=%dpx on %s" % (x, self.x,
                                                                            self.first)]
        return []


def page_source_sent(driver):
    """The HTML the server sent for the page now shown, from the browser's
    own network log (the last document response), or None."""
    request = None
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if (message.get("method") == "Network.responseReceived" and
                message["params"].get("type") == "Document"):
            request = message["params"]["requestId"]
    if request is None:
        return None
    body = driver.execute_cdp_cmd("Network.getResponseBody", {"requestId": request})
    if body.get("base64Encoded"):
        return base64.b64decode(body["body"])
    return body["body"].encode("utf-8")


def tidy_errors(html):
    """The error lines tidy finds in html (warnings are not counted)."""
    tidy = shutil.which("tidy")
    if tidy is None:
        raise PageCheckFailed("tidy is not installed (scripts/install-deps.sh installs it)")
    run = subprocess.run([tidy, "-q", "-e", "--show-warnings", "no"], input=html,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return [line for line in run.stderr.decode("utf-8", "replace").splitlines()
            if " - Error: " in line]


def raw_ampersands(html):
    """Attribute values holding an "&" that does not start a reference."""
    found = []
    for value in re.findall(rb'\s[A-Za-z-]+="([^"]*)"', html):
        if re.search(rb"&(?!(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);)", value):
            found.append(value.decode("utf-8", "replace"))
    return found


# --- one step of the walk ----------------------------------------------------

def screenshot_name(number, name):
    """NN-step-name.png: the step's number and its name in plain letters."""
    words = re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")
    return "%02d-%s.png" % (number, words)


# What check_step's checks read of a page, in one script: the document's
# type and, on an HTML page, what each check's function finds; the header
# function runs first, as check_header_contrast alone would, and hides
# the header's texts for its screenshot.
PAGE_FUNCTION = """function (headerTexts, squeezedArgs, maxChoiceDrop) {
    var found = {contentType: document.contentType};
    if (found.contentType !== 'text/html') return found;
    found.header = (%s)(headerTexts);
    found.width = window.innerWidth;
    found.layout = (%s)();
    found.squeezed = (%s).apply(null, squeezedArgs);
    found.choices = (%s)(maxChoiceDrop);
    found.pathX = (%s)();
    return found;
  }""" % (HEADER_FUNCTION, LAYOUT_FUNCTION, SQUEEZED_FUNCTION, CHOICE_FUNCTION,
         PATH_X_FUNCTION)


def read_page(driver):
    """What the checks of check_step read of the page now shown."""
    return run_function(driver, PAGE_FUNCTION, list(HEADER_TEXTS), list(SQUEEZED_ARGS),
                        MAX_CHOICE_DROP)


class TidyRun:
    """tidy_errors(html) run beside the browser's checks."""

    def __init__(self, html):
        self.errors, self.failure = [], None
        self.thread = threading.Thread(target=self.run, args=(html,), daemon=True)
        self.thread.start()

    def run(self, html):
        try:
            self.errors = tidy_errors(html)
        except Exception as e:  # handed to the walk by result
            self.failure = e

    def result(self):
        self.thread.join()
        if self.failure is not None:
            raise self.failure
        return self.errors


def save_screenshot(driver, folder, number, name):
    """Writes the page's screenshot into folder as NN-step-name.png; its
    path."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, screenshot_name(number, name))
    driver.save_screenshot(path)
    return path


def check_step(driver, number, name, path_place=None):
    """Runs every check on the page the step reached; raises
    PageCheckFailed with all that failed. A step that stays on its page (a
    popup menu) has no new page to read, so only the page's looks are
    checked then. path_place (a FilePathPlace) compares the file path's
    place with the walk's earlier file pages."""
    # Read on every page, so that the next page's is the last.
    html = page_source_sent(driver)
    found = read_page(driver)
    # A feed or another document that is not a page of the site has no
    # header, layout or HTML to check.
    if found["contentType"] != "text/html":
        return
    tidy = TidyRun(html) if html is not None else None
    problems = check_header_contrast(driver, found["header"], found["width"])
    problems += check_layout(driver, found["layout"])
    problems += check_squeezed_text(driver, found["squeezed"])
    problems += check_choice_lines(driver, found["choices"])
    if path_place is not None:
        problems += path_place.check(driver, "step %d (%s)" % (number, name), found["pathX"])
    if tidy is not None:
        problems += tidy.result()
        problems += ["a raw \"&\" in the attribute value %r" % v for v in raw_ampersands(html)]
    if problems:
        raise PageCheckFailed("\n  ".join(["the page's checks failed:"] + problems))
