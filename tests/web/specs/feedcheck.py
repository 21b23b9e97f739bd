"""Reads an RSS document with a feed reader's parser (Debian's
python3-feedparser) and prints what a reader would show, one line each:

    bozo=0|1 [why]
    channel.title=...
    channel.link=...
    item.title=... / item.link=... / item.author=... / item.date=...
    item.description=...      (line ends as \\n)

Usage: feedcheck.py FILE
"""

import sys

import feedparser


def one_line(text):
    return (text or "").replace("\\", "\\\\").replace("\n", "\\n")


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    feed = feedparser.parse(data)
    why = " " + one_line(str(feed.get("bozo_exception", ""))) if feed.bozo else ""
    print("bozo=%d%s" % (1 if feed.bozo else 0, why))
    print("version=" + one_line(feed.get("version", "")))
    print("channel.title=" + one_line(feed.feed.get("title")))
    print("channel.link=" + one_line(feed.feed.get("link")))
    for e in feed.entries:
        print("item.title=" + one_line(e.get("title")))
        print("item.link=" + one_line(e.get("link")))
        print("item.author=" + one_line(e.get("author")))
        print("item.date=" + ("%04d-%02d-%02d %02d:%02d:%02d" % tuple(e.published_parsed[:6])
                              if e.get("published_parsed") else ""))
        print("item.description=" + one_line(e.get("description")))


if __name__ == "__main__":
    main()
