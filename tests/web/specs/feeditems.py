"""Reads an RSS document with an XML parser (the standard library's
ElementTree, which refuses a document that is not well formed) and
prints its items, one line each, in document order:

    item.title=...
    item.link=...
    item.file=HREF|TEXT     one line per link of the item's description,
                            whose HTML is parsed as a browser parses it

Values are written with backslash, line feed and "|" escaped as \\\\, \\n
and \\|, so that a line holds one value. On a parse error it prints
"error=..." and exits with 1.

Usage: feeditems.py FILE
"""

import sys
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser


def one_line(text):
    return (text or "").replace("\\", "\\\\").replace("\n", "\\n").replace("|", "\\|")


class Links(HTMLParser):
    """The links of an HTML text: their href and their text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.open = None

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.open = [dict(attrs).get("href", ""), ""]

    def handle_data(self, data):
        if self.open is not None:
            self.open[1] += data

    def handle_endtag(self, tag):
        if tag == "a" and self.open is not None:
            self.links.append(tuple(self.open))
            self.open = None


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as e:
        print("error=" + one_line(str(e)))
        return 1
    for item in root.iter("item"):
        print("item.title=" + one_line(item.findtext("title")))
        print("item.link=" + one_line(item.findtext("link")))
        links = Links()
        links.feed(item.findtext("description") or "")
        links.close()
        for href, text in links.links:
            print("item.file=" + one_line(href) + "|" + one_line(text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
