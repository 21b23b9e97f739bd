#!/usr/bin/env python3
"""Draws the built-in images of q9web and writes them out.

Writes, for every built-in image, a GIF89a file web/session/icons/NAME.gif,
the site icon web/session/icons/favicon.ico (three 16x16 images: 16
colours, 256 colours and 32-bit colour), and web/session/generated/iconimages.cpp,
the C++ table that embeds all of them in table order. The build compiles
the C++ file as it is checked in; run this script again after changing a
drawing.

Usage: scripts/gen-icons.py [REPO_ROOT]   (default: the repository of this script)

Python standard library only: the GIF writer (with its LZW encoder) and
the ICO writer are below.
"""
import os
import struct
import sys

# --- the palette -----------------------------------------------------------
# One small palette for every image. Index 0 is the transparent colour.
PALETTE = [
    (0xFF, 0x00, 0xFF),  # 0  transparent
    (0x22, 0x26, 0x2E),  # 1  k  outline (near black)
    (0xFF, 0xFF, 0xFF),  # 2  w  white
    (0x7A, 0x7E, 0x7A),  # 3  g  gray (separator lines)
    (0xC6, 0xCA, 0xC6),  # 4  l  light gray
    (0x1F, 0x4E, 0x8C),  # 5  B  dark blue
    (0x3C, 0x7D, 0xD9),  # 6  b  blue
    (0xC4, 0xDA, 0xF6),  # 7  c  light blue
    (0x2E, 0x9A, 0x3E),  # 8  G  green
    (0xA8, 0xE0, 0xA0),  # 9  h  light green
    (0xD0, 0x30, 0x30),  # 10 R  red
    (0xF4, 0xB4, 0xA8),  # 11 r  pink
    (0xF2, 0xC2, 0x30),  # 12 y  yellow
    (0xEE, 0x80, 0x20),  # 13 o  orange
    (0xE0, 0xA8, 0x50),  # 14 f  folder tan
    (0xEE, 0xEE, 0xEE),  # 15 e  very light gray
]
T, K, W, GRAY, L, DB, BL, LB, GR, LG, RD, PK, YE, OR, TAN, EE = range(16)
CHARS = {'.': T, 'k': K, 'w': W, 'g': GRAY, 'l': L, 'B': DB, 'b': BL, 'c': LB,
         'G': GR, 'h': LG, 'R': RD, 'r': PK, 'y': YE, 'o': OR, 'f': TAN, 'e': EE}


# --- the canvas ------------------------------------------------------------
class Canvas:
    def __init__(self, w, h, fill=T):
        self.w, self.h = w, h
        self.p = [fill] * (w * h)

    def px(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y * self.w + x] = c

    def fill(self, x, y, w, h, c):
        for j in range(y, y + h):
            for i in range(x, x + w):
                self.px(i, j, c)

    def box(self, x, y, w, h, c):
        for i in range(x, x + w):
            self.px(i, y, c)
            self.px(i, y + h - 1, c)
        for j in range(y, y + h):
            self.px(x, j, c)
            self.px(x + w - 1, j, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.px(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for j in range(-r, r + 1):
            for i in range(-r, r + 1):
                if i * i + j * j <= r * r + r // 2:
                    self.px(cx + i, cy + j, c)

    def ring(self, cx, cy, r, c):
        for j in range(-r - 1, r + 2):
            for i in range(-r - 1, r + 2):
                d = i * i + j * j
                if r * r - r <= d <= r * r + r:
                    self.px(cx + i, cy + j, c)

    def art(self, x, y, rows):
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch != '.':
                    self.px(x + i, y + j, CHARS[ch])

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            glyph = FONT[ch]
            for j, row in enumerate(glyph):
                for i, bit in enumerate(row):
                    if bit == '#':
                        self.fill(x + i * scale, y + j * scale, scale, scale, c)
            x += (len(glyph[0]) + 1) * scale
        return x

    def rounded(self, x, y, w, h, fillc, edge):
        self.fill(x + 1, y + 1, w - 2, h - 2, fillc)
        for i in range(x + 1, x + w - 1):
            self.px(i, y, edge)
            self.px(i, y + h - 1, edge)
        for j in range(y + 1, y + h - 1):
            self.px(x, j, edge)
            self.px(x + w - 1, j, edge)


def text_width(s, scale=1):
    return sum((len(FONT[ch][0]) + 1) * scale for ch in s) - scale


FONT = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    'D': ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'I': ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    'N': ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    'Q': [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'U': ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'V': ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    'W': ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    '9': [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    'b': ["#....", "#....", "####.", "#...#", "#...#", "#...#", "####."],
    '-': ["...", "...", "...", "###", "...", "...", "..."],
    ' ': ["..", "..", "..", "..", "..", "..", ".."],
    '?': [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    'i': ["#", ".", "#", "#", "#", "#", "#"],
}

# --- glyphs: 13x13 pictures drawn at (x, y) --------------------------------


def g_page(c, x, y, lines=True, body=W, edge=K):
    c.fill(x + 2, y, 10, 13, body)
    c.box(x + 2, y, 10, 13, edge)
    c.fill(x + 9, y, 3, 3, T)
    for (i, j) in ((8, 0), (8, 1), (9, 1), (8, 2), (10, 2), (8, 3), (9, 3), (10, 3), (11, 3)):
        c.px(x + i, y + j, edge)
    c.px(x + 9, y + 2, LB)
    if lines:
        for j in (5, 7, 9):
            c.fill(x + 4, y + j, 6, 1, GRAY)


def g_plus(c, x, y, col=GR, size=9):
    h = size // 2
    cx, cy = x + 6, y + 6
    c.fill(cx - h, cy - 1, size, 3, col)
    c.fill(cx - 1, cy - h, 3, size, col)


def g_minus(c, x, y, col=RD, size=9):
    h = size // 2
    c.fill(x + 6 - h, y + 5, size, 3, col)


def g_cross(c, x, y, col=RD):
    for i in range(9):
        for d in (0, 1):
            c.px(x + 2 + i + d, y + 2 + i, col)
            c.px(x + 10 - i + d, y + 2 + i, col)


def g_pencil(c, x, y):
    c.art(x, y, [
        ".........kk..",
        "........kRRk.",
        ".......kyRRRk",
        "......kyyyRk.",
        ".....kyyyyk..",
        "....kyyyyk...",
        "...kyyyyk....",
        "..kyyyyk.....",
        ".kfyyyk......",
        ".kffyk.......",
        ".kkfk........",
        ".kkk.........",
        ".............",
    ])


def g_lock(c, x, y, body=YE, edge=K):
    c.art(x + 3, y, [".kkkkk.", "k.....k", "k.....k", "k.....k", "k.....k"])
    c.fill(x + 2, y + 5, 9, 7, body)
    c.box(x + 2, y + 5, 9, 7, edge)
    c.fill(x + 6, y + 7, 1, 3, edge)


def g_arrow_down(c, x, y, col=BL):
    c.fill(x + 5, y + 1, 3, 6, col)
    for i in range(5):
        c.fill(x + 2 + i, y + 6 + i, 9 - 2 * i, 1, col)


def g_arrow_up(c, x, y, col=GR):
    for i in range(5):
        c.fill(x + 2 + i, y + 5 - i, 9 - 2 * i, 1, col)
    c.fill(x + 5, y + 5, 3, 6, col)


def g_sync(c, x, y):
    g_arrow_down(c, x, y - 1)
    c.fill(x + 1, y + 11, 11, 2, DB)


def g_submit(c, x, y):
    c.fill(x + 1, y + 9, 11, 4, L)
    c.box(x + 1, y + 9, 11, 4, K)
    g_arrow_up(c, x, y - 1)


def g_revert(c, x, y):
    c.art(x, y, [
        ".............",
        "...o.........",
        "..oo.........",
        ".ooooooooo...",
        "oooooooooooo.",
        ".oo.......ooo",
        "..o........oo",
        "...........oo",
        "...........oo",
        "..........ooo",
        "...oooooooooo",
        "...ooooooooo.",
        ".............",
    ])


def g_resolve(c, x, y):
    c.art(x, y, [
        ".............",
        ".BB.......bb.",
        ".BBB.....bbb.",
        "..BBB...bbb..",
        "...BBB.bbb...",
        "....BBBbb....",
        ".....BGb.....",
        "......G......",
        ".....GGG.....",
        "....GGGGG....",
        "......G......",
        "......G......",
        "......G......",
    ])


def g_diff(c, x, y):
    for ox in (0, 7):
        c.fill(x + ox, y + 1, 6, 11, W)
        c.box(x + ox, y + 1, 6, 11, K)
    c.fill(x + 1, y + 3, 4, 1, GRAY)
    c.fill(x + 1, y + 5, 4, 1, RD)
    c.fill(x + 1, y + 7, 4, 1, GRAY)
    c.fill(x + 1, y + 9, 4, 1, GRAY)
    c.fill(x + 8, y + 3, 4, 1, GRAY)
    c.fill(x + 8, y + 5, 4, 1, GR)
    c.fill(x + 8, y + 6, 4, 1, GR)
    c.fill(x + 8, y + 9, 4, 1, GRAY)


def g_back_badge(c, x, y):
    c.art(x + 6, y + 6, ["...B...", "..BB...", ".BBBBBB", "BBBBBBB", ".BBBBBB", "..BB...", "...B..."])


def g_text(c, x, y):
    g_page(c, x, y)


def g_history(c, x, y):
    c.fill(x + 4, y, 8, 10, W)
    c.box(x + 4, y, 8, 10, GRAY)
    c.fill(x + 2, y + 2, 8, 10, W)
    c.box(x + 2, y + 2, 8, 10, GRAY)
    c.fill(x, y + 4, 8, 9, W)
    c.box(x, y + 4, 8, 9, K)
    for j in (6, 8, 10):
        c.fill(x + 2, y + j, 4, 1, BL)


def g_clock(c, x, y, face=W):
    c.disc(x + 6, y + 6, 6, K)
    c.disc(x + 6, y + 6, 5, face)
    c.fill(x + 6, y + 2, 1, 5, K)
    c.fill(x + 6, y + 6, 3, 1, K)


def g_stop(c, x, y):
    c.disc(x + 6, y + 6, 6, RD)
    c.fill(x + 3, y + 5, 7, 3, W)


def g_logout(c, x, y):
    c.fill(x + 1, y, 7, 13, TAN)
    c.box(x + 1, y, 7, 13, K)
    c.px(x + 6, y + 7, K)
    c.fill(x + 7, y + 5, 5, 3, RD)
    c.art(x + 9, y + 3, ["R..", "RR.", "RRR", "RRR", "RRR", "RR.", "R.."])
    c.fill(x + 9, y + 4, 3, 5, RD)


def g_branch(c, x, y, col=DB):
    c.fill(x + 3, y + 2, 2, 10, col)
    c.line(x + 4, y + 8, x + 9, y + 4, col)
    c.line(x + 4, y + 9, x + 10, y + 4, col)
    c.disc(x + 4, y + 2, 2, col)
    c.disc(x + 4, y + 11, 2, col)
    c.disc(x + 10, y + 3, 2, GR)


def g_monitor(c, x, y):
    c.fill(x, y + 1, 13, 9, K)
    c.fill(x + 1, y + 2, 11, 7, LB)
    c.fill(x + 5, y + 10, 3, 1, K)
    c.fill(x + 3, y + 11, 7, 2, GRAY)


def g_user(c, x, y):
    c.disc(x + 6, y + 3, 3, TAN)
    c.ring(x + 6, y + 3, 3, K)
    c.fill(x + 2, y + 8, 9, 5, BL)
    c.fill(x + 3, y + 7, 7, 1, BL)
    c.box(x + 2, y + 8, 9, 5, DB)


def g_job(c, x, y):
    c.fill(x + 1, y + 1, 11, 12, TAN)
    c.box(x + 1, y + 1, 11, 12, K)
    c.fill(x + 3, y + 3, 7, 9, W)
    c.fill(x + 4, y, 5, 3, GRAY)
    for j in (5, 7, 9):
        c.fill(x + 4, y + j, 5, 1, BL)


def g_label(c, x, y):
    c.art(x, y, [
        ".............",
        "......kkkkkk.",
        ".....kyyyyyyk",
        "....kyyyyyyyk",
        "...kyykyyyyyk",
        "..kyyyyyyyyk.",
        ".kyyyyyyyyk..",
        "kyyyyyyyyk...",
        ".kyyyyyyk....",
        "..kyyyyk.....",
        "...kyyk......",
        "....kk.......",
        ".............",
    ])


def g_circle_letter(c, x, y, letter):
    c.disc(x + 6, y + 6, 6, BL)
    c.ring(x + 6, y + 6, 6, DB)
    c.text(x + 6 - text_width(letter) // 2, y + 3, letter, W)


def g_gear(c, x, y):
    c.disc(x + 6, y + 6, 4, GRAY)
    for (i, j) in ((6, 0), (6, 12), (0, 6), (12, 6), (2, 2), (10, 2), (2, 10), (10, 10)):
        c.fill(x + i - 1, y + j - 1, 3, 3, GRAY)
        c.px(x + i, y + j, K)
    c.ring(x + 6, y + 6, 4, K)
    c.disc(x + 6, y + 6, 1, W)


def g_console(c, x, y):
    c.fill(x, y + 1, 13, 11, K)
    c.fill(x + 1, y + 3, 11, 8, DB)
    c.fill(x + 1, y + 2, 11, 1, GRAY)
    c.art(x + 2, y + 4, ["w...", ".w..", "..w.", ".w..", "w..."])
    c.fill(x + 6, y + 8, 4, 1, W)


def g_go(c, x, y):
    c.disc(x + 6, y + 6, 6, GR)
    c.art(x + 2, y + 2, [
        ".........",
        "....w....",
        "....ww...",
        "wwwwwww..",
        "wwwwwwww.",
        "wwwwwww..",
        "....ww...",
        "....w....",
        ".........",
    ])


def g_folder(c, x, y, body=TAN):
    c.fill(x, y + 2, 5, 2, body)
    c.fill(x, y + 3, 13, 9, body)
    c.box(x, y + 3, 13, 9, K)
    c.art(x, y + 1, ["kkkkk.", "k...kk"])
    c.fill(x + 1, y + 2, 3, 1, body)
    c.fill(x + 1, y + 4, 11, 1, W if body == TAN else LB)


def g_tree(c, x, y, body=TAN):
    c.fill(x + 1, y, 1, 10, GRAY)
    c.fill(x + 1, y + 3, 4, 1, GRAY)
    c.fill(x + 1, y + 9, 4, 1, GRAY)
    for oy in (0, 6):
        c.fill(x + 5, y + oy + 1, 7, 5, body)
        c.box(x + 5, y + oy + 1, 7, 5, K)
        c.fill(x + 5, y + oy, 3, 1, K)


def g_cylinder(c, x, y):
    c.fill(x + 1, y + 2, 11, 9, BL)
    c.fill(x + 2, y + 1, 9, 1, BL)
    c.fill(x + 2, y + 11, 9, 1, BL)
    c.fill(x + 2, y + 2, 9, 1, LB)
    for j in (2, 6, 10):
        c.fill(x + 2, y + j + 1, 9, 1, DB)
    c.box(x + 1, y + 1, 11, 11, DB)


def g_details(c, x, y):
    c.fill(x, y + 1, 13, 11, W)
    c.box(x, y + 1, 13, 11, K)
    c.fill(x + 1, y + 2, 11, 2, LB)
    for j in (5, 7, 9):
        c.fill(x + 2, y + j, 3, 1, BL)
        c.fill(x + 6, y + j, 5, 1, GRAY)
    c.fill(x + 5, y + 2, 1, 9, L)


def g_list(c, x, y):
    for j in (2, 6, 10):
        c.fill(x + 1, y + j, 2, 2, BL)
        c.fill(x + 4, y + j, 8, 2, GRAY)


def g_grid(c, x, y):
    for (i, j) in ((0, 0), (7, 0), (0, 7), (7, 7)):
        c.fill(x + i, y + j, 6, 6, LB)
        c.box(x + i, y + j, 6, 6, DB)
        c.px(x + i + 2, y + j + 3, GR)
        c.px(x + i + 3, y + j + 2, GR)


def g_workspace(c, x, y):
    g_monitor(c, x, y)
    c.fill(x + 3, y + 4, 7, 4, TAN)
    c.fill(x + 3, y + 3, 3, 1, TAN)


def g_eye(c, x, y):
    c.art(x, y + 3, [
        "....kkkkk....",
        "..kk.....kk..",
        ".k...bbb...k.",
        "k...bbkbb...k",
        ".k...bbb...k.",
        "..kk.....kk..",
        "....kkkkk....",
    ])


def g_return(c, x, y):
    c.fill(x + 10, y + 1, 2, 8, BL)
    c.fill(x + 4, y + 7, 8, 2, BL)
    c.art(x, y + 4, ["....B", "...BB", "..BBB", ".BBBB", "..BBB", "...BB", "....B"])


def g_q9(c, x, y):
    c.fill(x, y, 13, 13, DB)
    c.px(x, y, T)
    c.px(x + 12, y, T)
    c.px(x, y + 12, T)
    c.px(x + 12, y + 12, T)
    c.text(x + 1, y + 3, 'Q', W)
    c.text(x + 7, y + 3, '9', YE)


def badge_plus(c, x, y):
    c.fill(x + 7, y + 7, 6, 6, W)
    c.fill(x + 8, y + 9, 4, 2, GR)
    c.fill(x + 9, y + 8, 2, 4, GR)


def badge_minus(c, x, y):
    c.fill(x + 7, y + 8, 6, 4, W)
    c.fill(x + 8, y + 9, 4, 2, RD)


def badge_pencil(c, x, y):
    c.art(x + 7, y + 6, ["....kk", "...kRk", "..kyk.", ".kyk..", "kfk...", "kk...."])


# --- how images are laid out -----------------------------------------------


def glyph_image(w, h, draw, highlighted=False, on=False, dx=0, dy=0):
    c = Canvas(w, h)
    if highlighted or on:
        c.rounded(0, 0, w, h, LB, BL)
    gx = (w - 13) // 2 + dx
    gy = (h - 13) // 2 + dy
    for d in (draw if isinstance(draw, (list, tuple)) else [draw]):
        d(c, gx, gy)
    return c


def state_image(w, h, draw):
    """A narrow file-state mark, vertically centred."""
    c = Canvas(w, h)
    draw(c, (h - 7) // 2)
    return c


def page_state(mark, body=W, edge=K, lines=False):
    def draw(c, x, y):
        g_page(c, x, y, lines=lines, body=body, edge=edge)
        mark(c, x, y)
    return draw


def image(name, w, h, c):
    assert c.w == w and c.h == h, name
    return (name, c)


def s_plus(col):
    def draw(c, y):
        c.fill(0, y + 2, 7, 3, col)
        c.fill(2, y, 3, 7, col)
    return draw


def s_cross(col):
    def draw(c, y):
        for i in range(7):
            c.px(i, y + i, col)
            c.px(i + 1, y + i, col)
            c.px(6 - i, y + i, col)
            c.px(7 - i, y + i, col)
    return draw


def s_pencil(col):
    def draw(c, y):
        c.art(0, y, ["....kk.", "...kRRk", "..kyRk.", ".kyyk..", "kfyk...", "kfk....", "kk....."])
    return draw


def s_pencil_theirs(c, y):
    c.art(0, y, ["....kk.", "...kggk", "..klgk.", ".kllk..", "kllk...", "kgk....", "kk....."])


def s_branch(c, y):
    c.art(0, y - 2, [".B....B.", ".B....B.", ".B...B..", ".B..B...", ".BBB....",
                     ".BB.....", ".B......", ".B......", ".B......", ".B......", ".B......"])


def s_integ(c, y):
    c.art(0, y - 1, ["G.......", ".G......", "..G.....", "...GGGGG", "..G...G.", ".G....G.",
                     "G.....G.", "......G.", "......G."])


def s_lock(body):
    def draw(c, y):
        c.art(0, y - 3, [".kkkkk.", "k.....k", "k.....k", "kkkkkkk"])
        c.fill(0, y + 1, 7, 6, body)
        c.box(0, y + 1, 7, 6, K)
        c.px(3, y + 3, K)
        c.px(3, y + 4, K)
    return draw


def small_mark(rows):
    def draw(c, x, y):
        c.art(x + 6, y + 6, rows)
    return draw


RED_X = ["R.....R", ".R...R.", "..R.R..", "...R...", "..R.R..", ".R...R.", "R.....R"]
GREEN_TICK = ["......G", ".....GG", "G...GG.", "GG.GG..", ".GGG...", "..G....", "......."]
RED_DOWN = ["..RRR..", "..RRR..", "..RRR..", "RRRRRRR", ".RRRRR.", "..RRR..", "...R..."]
QUESTION = [".kkkk..", "k....k.", ".....k.", "...kk..", "...k...", ".......", "...k..."]
BANG = ["...o...", "..ooo..", "..ooo..", "..ooo..", "...o...", ".......", "...o..."]
SLASH = ["......g", ".....g.", "....g..", "...g...", "..g....", ".g.....", "g......"]


def logo(w, h, sub):
    c = Canvas(w, h)
    if sub is None:
        g_q9_big(c, 2, 2, 25)
        x = c.text(32, 4, 'Q9', DB, 3)
        c.text(x + 2, 4, 'Web', BL, 3)
        c.fill(32, 26, 112, 1, GRAY)
        return c
    # The header's logo stands on the header's dark blue.
    g_q9_big(c, 2, 4, 22, BL)
    x = c.text(30, 4, 'Q9', W, 2)
    c.text(x + 1, 4, 'Web', LB, 2)
    c.fill(30, 21, 80, 1, L)
    c.text(30, 27, sub, L if sub == 'VIEWER' else W)
    c.fill(30, 38, min(80, text_width(sub) + 4), 2, {'STANDARD': GR, 'MULTI-USER': OR,
                                                     'VIEWER': BL}[sub])
    return c


def g_q9_big(c, x, y, size, box=DB):
    c.rounded(x, y, size, size, box, box)
    tx = x + (size - text_width('Q', 2)) // 2
    ty = y + (size - 14) // 2
    c.text(tx, ty, 'Q', W, 2)
    c.fill(tx + 8, ty + 12, 4, 2, YE)


def strip(h, colours):
    c = Canvas(1, h)
    for j in range(h):
        c.px(0, j, colours(j))
    return c


def rss():
    c = Canvas(47, 25)
    c.rounded(1, 5, 45, 15, OR, K)
    c.art(4, 8, ["w......", "www....", "...w...", "ww..w..", "..w.w..", "w..w.w.", "ww.w.w.",
                 "......."])
    c.text(14, 9, 'RSS', W)
    return c


def arrow_image(w, h, rows):
    c = Canvas(w, h)
    c.art(0, 0, rows)
    return c


def menu_arrow(w, h, hover):
    c = Canvas(w, h)
    if hover:
        c.rounded(0, 0, w, h, LB, BL)
    x, y = (w - 7) // 2, (h - 4) // 2
    c.art(x, y, ["kkkkkkk", ".kkkkk.", "..kkk..", "...k..."])
    return c


def box_sign(plus):
    c = Canvas(20, 20)
    c.fill(4, 4, 12, 12, W)
    c.box(4, 4, 12, 12, GRAY)
    c.fill(6, 9, 8, 2, DB)
    if plus:
        c.fill(9, 6, 2, 8, DB)
    return c


def funnel(show):
    c = Canvas(18, 18)
    c.art(1, 2, [
        "kkkkkkkkkkk",
        "kbbbbbbbbbk",
        ".kbbbbbbbk.",
        "..kbbbbbk..",
        "...kbbbk...",
        "....kbk....",
        "....kbk....",
        "....kbk....",
        "....kbk....",
        "....kkk....",
    ])
    if show:
        c.fill(11, 11, 7, 3, GR)
        c.fill(13, 9, 3, 7, GR)
    else:
        c.fill(11, 11, 7, 3, RD)
    return c


def dot(col):
    c = Canvas(7, 16)
    c.disc(3, 8, 3, col)
    c.ring(3, 8, 3, K if col != YE else OR)
    c.disc(3, 8, 2, col)
    return c


def bullet(highlighted):
    c = Canvas(8, 12)
    c.disc(3, 6, 2, W if highlighted else K)
    return c


def checkmark(highlighted):
    c = Canvas(8, 12)
    ink = 'w' if highlighted else 'k'
    c.art(0, 3, [r.replace('x', ink) for r in
                 [".......x", "......xx", "x....xx.", "xx..xx..", ".xxxx...", "..xx...."]])
    return c


def notselected():
    c = Canvas(8, 12)
    c.ring(3, 6, 2, L)
    return c


def big_check():
    c = Canvas(20, 20)
    c.disc(10, 10, 9, GR)
    c.art(4, 5, [
        "...........ww",
        "..........www",
        ".........www.",
        "w.......www..",
        "ww.....www...",
        "www...www....",
        ".www.www.....",
        "..wwwww......",
        "...www.......",
        "....w........",
    ])
    return c


def showhide():
    c = Canvas(17, 17)
    c.art(5, 4, ["B.....", "BB....", "BBB...", "BBBB..", "BBBBB.", "BBBB..", "BBB...", "BB....",
                 "B....."])
    return c


def pixel(col):
    c = Canvas(1, 1)
    c.px(0, 0, col)
    return c


def bang():
    c = Canvas(8, 8)
    c.art(0, 0, ["...RR...", "..RwwR..", "..RwwR..", ".RRwwRR.", ".RRwwRR.", "RRRRRRRR",
                 "RRRwwRRR", "RRRRRRRR"])
    return c


def subdir():
    c = Canvas(9, 12)
    c.art(0, 2, ["kkkk.....", "kffkkkkkk", "kwwwwwwwk", "kfffffffk", "kfffffffk", "kfffffffk",
                 "kfffffffk", "kkkkkkkkk"])
    return c


def header_bar():
    # Behind the header's white values and #FFCC66 labels: dark blues only,
    # so that both stay readable over every row of the strip.
    return strip(54, lambda j: DB)


def tab_bar(active):
    def col(j):
        if active:
            return BL if j < 2 else W
        return EE if j < 23 else GRAY
    return strip(25, col)


# --- the table -------------------------------------------------------------

P = page_state  # shorthand


def build():
    gi = glyph_image
    sync_none = lambda c, x, y: (g_sync(c, x, y), badge_minus(c, x, y))
    imgs = [
        ('addIcon', 8, 17, state_image(8, 17, s_plus(GR))),
        ('bangIcon', 8, 8, bang()),
        ('deleteIcon', 8, 17, state_image(8, 17, s_cross(RD))),
        ('editIcon', 8, 17, state_image(8, 17, s_pencil(BL))),
        ('headdeletedIcon', 13, 17, gi(13, 17, P(small_mark(RED_X), body=EE, edge=GRAY))),
        ('helpIcon', 25, 25, gi(25, 25, lambda c, x, y: g_circle_letter(c, x, y, '?'))),
        ('lockedIcon', 7, 17, state_image(7, 17, s_lock(YE))),
        ('resolveIcon', 13, 17, gi(13, 17, P(small_mark(BANG)))),
        ('subdirIcon', 9, 12, subdir()),
        ('syncIcon', 13, 17, gi(13, 17, P(small_mark(RED_DOWN)))),
        ('syncedIcon', 13, 17, gi(13, 17, P(small_mark(GREEN_TICK)))),
        ('theiropenIcon', 8, 17, state_image(8, 17, s_pencil_theirs)),
        ('theirlockIcon', 7, 17, state_image(7, 17, s_lock(L))),
        ('blankIcon', 1, 1, pixel(T)),
        ('logoIcon', 150, 29, logo(150, 29, None)),
        ('runsyncnIcon', 24, 20, gi(24, 20, sync_none)),
        ('runresolveIcon', 24, 20, gi(24, 20, g_resolve)),
        ('runresolve17Icon', 21, 17, gi(21, 17, g_resolve)),
        ('runresolve17highlightedIcon', 21, 17, gi(21, 17, g_resolve, True)),
        ('runsubmitIcon', 25, 25, gi(25, 25, g_submit)),
        ('runlockIcon', 21, 17, gi(21, 17, g_lock)),
        ('runlockhighlightedIcon', 21, 17, gi(21, 17, g_lock, True)),
        ('runrevertIcon', 25, 25, gi(25, 25, g_revert)),
        ('runrevert17Icon', 21, 17, gi(21, 17, g_revert)),
        ('runrevert17highlightedIcon', 21, 17, gi(21, 17, g_revert, True)),
        ('hidefilesIcon', 24, 20, gi(24, 20, [g_history, badge_minus])),
        ('showfilesIcon', 24, 20, gi(24, 20, [g_history, badge_plus])),
        ('hiderecentIcon', 24, 20, gi(24, 20, [g_clock, badge_minus])),
        ('showrecentIcon', 24, 20, gi(24, 20, [g_clock, badge_plus])),
        ('editclientIcon', 24, 20, gi(24, 20, [g_monitor, badge_pencil])),
        ('runsyncIcon', 25, 25, gi(25, 25, g_sync)),
        ('runsync17Icon', 21, 17, gi(21, 17, g_sync)),
        ('runsync17highlightedIcon', 21, 17, gi(21, 17, g_sync, True)),
        ('returnIcon', 24, 20, gi(24, 20, g_return)),
        ('branchIcon', 8, 17, state_image(8, 17, s_branch)),
        ('integIcon', 8, 17, state_image(8, 17, s_integ)),
        ('runaddIcon', 25, 25, gi(25, 25, g_plus)),
        ('runadd17Icon', 21, 17, gi(21, 17, g_plus)),
        ('runadd17highlightedIcon', 21, 17, gi(21, 17, g_plus, True)),
        ('runeditIcon', 25, 25, gi(25, 25, g_pencil)),
        ('runedit17Icon', 21, 17, gi(21, 17, g_pencil)),
        ('runedit17highlightedIcon', 21, 17, gi(21, 17, g_pencil, True)),
        ('rundeleteIcon', 25, 25, gi(25, 25, g_cross)),
        ('rundelete17Icon', 21, 17, gi(21, 17, g_cross)),
        ('rundelete17highlightedIcon', 21, 17, gi(21, 17, g_cross, True)),
        ('rundiffIcon', 25, 25, gi(25, 25, g_diff)),
        ('rundiff17Icon', 21, 17, gi(21, 17, g_diff)),
        ('rundiffsmallIcon', 25, 18, gi(25, 18, g_diff)),
        ('rundiffprevsmallIcon', 25, 18, gi(25, 18, [g_diff, g_back_badge])),
        ('rundiffprev17Icon', 21, 17, gi(21, 17, [g_diff, g_back_badge])),
        ('rundiffprev17highlightedIcon', 21, 17, gi(21, 17, [g_diff, g_back_badge], True)),
        ('showtextIcon', 25, 25, gi(25, 25, g_text)),
        ('showtextsmallIcon', 25, 18, gi(25, 18, g_text)),
        ('showtext17Icon', 21, 17, gi(21, 17, g_text)),
        ('showtext17highlightedIcon', 21, 17, gi(21, 17, g_text, True)),
        ('rununlockIcon', 1, 1, pixel(T)),
        ('rununlockhighlightedIcon', 1, 1, pixel(T)),
        ('showfilelogIcon', 25, 25, gi(25, 25, g_history)),
        ('showfilelog17Icon', 21, 17, gi(21, 17, g_history)),
        ('showfilelog17highlightedIcon', 21, 17, gi(21, 17, g_history, True)),
        ('showextlogIcon', 24, 20, gi(24, 20, [g_history, badge_plus])),
        ('showviewIcon', 24, 20, gi(24, 20, g_eye)),
        ('syncednoneIcon', 13, 17, gi(13, 17, P(lambda c, x, y: None, body=EE, edge=L))),
        ('unmappedIcon', 13, 17, gi(13, 17, P(small_mark(SLASH), body=EE, edge=GRAY))),
        ('launcheditIcon', 25, 25, gi(25, 25, [g_page, badge_pencil])),
        ('launchedit17Icon', 21, 17, gi(21, 17, [g_page, badge_pencil])),
        ('launchedit17highlightedIcon', 21, 17, gi(21, 17, [g_page, badge_pencil], True)),
        ('launcheditsmallIcon', 25, 18, gi(25, 18, [g_page, badge_pencil])),
        ('cancelIcon', 25, 25, gi(25, 25, g_stop)),
        ('logoutIcon', 25, 25, gi(25, 25, g_logout)),
        ('logoproIcon', 114, 46, logo(114, 46, 'STANDARD')),
        ('logomultiIcon', 114, 46, logo(114, 46, 'MULTI-USER')),
        ('logoviewerIcon', 114, 46, logo(114, 46, 'VIEWER')),
        ('headerBkgrndIcon', 1, 54, header_bar()),
        ('clearpixelIcon', 1, 1, pixel(T)),
        ('branchesIcon', 25, 25, gi(25, 25, g_branch)),
        ('clientIcon', 25, 25, gi(25, 25, g_monitor)),
        ('fileIcon', 25, 25, gi(25, 25, g_page)),
        ('grayPixelIcon', 1, 1, pixel(GRAY)),
        ('jobIcon', 25, 25, gi(25, 25, g_job)),
        ('labelIcon', 25, 25, gi(25, 25, g_label)),
        ('pendingChangelistIcon', 25, 25, gi(25, 25, [g_page, badge_pencil])),
        ('submittedChangelistIcon', 25, 25,
         gi(25, 25, [g_page, lambda c, x, y: c.art(x + 6, y + 6, GREEN_TICK)])),
        ('userIcon', 25, 25, gi(25, 25, g_user)),
        ('infoIcon', 25, 25, gi(25, 25, lambda c, x, y: g_circle_letter(c, x, y, 'i'))),
        ('recentactivityIcon', 25, 25, gi(25, 25, g_clock)),
        ('recentactivityOnIcon', 25, 25, gi(25, 25, g_clock, on=True)),
        ('settingsIcon', 25, 25, gi(25, 25, g_gear)),
        ('q9cmdIcon', 25, 25, gi(25, 25, g_console)),
        ('q9cmdOnIcon', 25, 25, gi(25, 25, g_console, on=True)),
        ('goIcon', 25, 25, gi(25, 25, g_go)),
        ('goOnIcon', 25, 25, gi(25, 25, g_go, on=True)),
        ('theiraddIcon', 8, 17, state_image(8, 17, s_plus(OR))),
        ('theirdeleteIcon', 8, 17, state_image(8, 17, s_cross(OR))),
        ('notdepotIcon', 13, 17, gi(13, 17, P(small_mark(QUESTION), body=EE, edge=GRAY))),
        ('depotfolderIcon', 21, 17, gi(21, 17, lambda c, x, y: g_folder(c, x, y, LB))),
        ('workspacefolderIcon', 21, 17, gi(21, 17, g_folder)),
        ('gotreeIcon', 25, 25, gi(25, 25, g_tree)),
        ('rssIcon', 47, 25, rss()),
        ('bulletIcon', 8, 12, bullet(False)),
        ('bullethighlightedIcon', 8, 12, bullet(True)),
        ('checkmarkIcon', 8, 12, checkmark(False)),
        ('checkmarkhighlightedIcon', 8, 12, checkmark(True)),
        ('notselectedIcon', 8, 12, notselected()),
        ('arrowdownIcon', 7, 10, arrow_image(7, 10, ["..kkk..", "..kkk..", "..kkk..", "..kkk..",
                                                     "kkkkkkk", ".kkkkk.", "..kkk..", "...k...",
                                                     ".......", "......."])),
        ('arrowupIcon', 7, 10, arrow_image(7, 10, ["...k...", "..kkk..", ".kkkkk.", "kkkkkkk",
                                                   "..kkk..", "..kkk..", "..kkk..", "..kkk..",
                                                   ".......", "......."])),
        ('arrowdbldownIcon', 8, 11, arrow_image(8, 11, ["........", "kkkkkkk.", ".kkkkk..",
                                                        "..kkk...", "...k....", "........",
                                                        "kkkkkkk.", ".kkkkk..", "..kkk...",
                                                        "...k....", "........"])),
        ('depot_icon_offIcon', 25, 25, gi(25, 25, g_cylinder)),
        ('depot_icon_onIcon', 25, 25, gi(25, 25, g_cylinder, on=True)),
        ('details_icon_offIcon', 25, 25, gi(25, 25, g_details)),
        ('details_icon_onIcon', 25, 25, gi(25, 25, g_details, on=True)),
        ('list_icon_offIcon', 25, 25, gi(25, 25, g_list)),
        ('list_icon_onIcon', 25, 25, gi(25, 25, g_list, on=True)),
        ('depottree17Icon', 21, 17, gi(21, 17, lambda c, x, y: g_tree(c, x, y, LB))),
        ('depottree17highlightedIcon', 21, 17,
         gi(21, 17, lambda c, x, y: g_tree(c, x, y, LB), True)),
        ('workspacetree17Icon', 21, 17, gi(21, 17, g_tree)),
        ('workspacetree17highlightedIcon', 21, 17, gi(21, 17, g_tree, True)),
        ('menuarrowIcon', 15, 17, menu_arrow(15, 17, False)),
        ('menuarrowhoverIcon', 15, 17, menu_arrow(15, 17, True)),
        ('menuarrowtoolbarIcon', 15, 25, menu_arrow(15, 25, False)),
        ('thumbnails_icon_offIcon', 25, 25, gi(25, 25, g_grid)),
        ('thumbnails_icon_onIcon', 25, 25, gi(25, 25, g_grid, on=True)),
        ('workspace_icon_offIcon', 25, 25, gi(25, 25, g_workspace)),
        ('workspace_icon_onIcon', 25, 25, gi(25, 25, g_workspace, on=True)),
        ('branchHistOnIcon', 25, 25, gi(25, 25, g_branch, on=True)),
        ('branchHistOffIcon', 25, 25, gi(25, 25, g_branch)),
        ('showfilterIcon', 18, 18, funnel(True)),
        ('hidefilterIcon', 18, 18, funnel(False)),
        ('plusBoxIcon', 20, 20, box_sign(True)),
        ('minusBoxIcon', 20, 20, box_sign(False)),
        ('showhideIcon', 17, 17, showhide()),
        ('tabBackgroundIcon', 1, 25, tab_bar(False)),
        ('activeTabBackgroundIcon', 1, 25, tab_bar(True)),
        ('green_checkmarkIcon', 20, 20, big_check()),
        ('greendotIcon', 7, 16, dot(GR)),
        ('yellowdotIcon', 7, 16, dot(YE)),
        ('q9Icon', 25, 25, gi(25, 25, g_q9)),
    ]
    out = []
    for name, w, h, c in imgs:
        out.append(image(name, w, h, c))
    return out


# --- GIF89a ----------------------------------------------------------------


def lzw_encode(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out = bytearray()
    acc = nbits = 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_size + 1

    table, next_code, size = reset()
    emit(clear, size)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w], size)
        table[wk] = next_code
        next_code += 1
        if next_code > (1 << size) and size < 12:
            size += 1
        if next_code >= 4095:
            emit(clear, size)
            table, next_code, size = reset()
        w = (k,)
    if w:
        emit(table[w], size)
    emit(end, size)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(c):
    transparent = T in c.p
    data = bytearray(b'GIF89a')
    data += struct.pack('<HHBBB', c.w, c.h, 0xF3, 0, 0)  # 16-colour global table
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    if transparent:
        data += bytes((0x21, 0xF9, 4, 0x01, 0, 0, T, 0))
    data += b'\x2c' + struct.pack('<HHHHB', 0, 0, c.w, c.h, 0)
    min_size = 4
    data.append(min_size)
    stream = lzw_encode(c.p, min_size)
    for i in range(0, len(stream), 255):
        chunk = stream[i:i + 255]
        data.append(len(chunk))
        data += chunk
    data += b'\x00\x3b'
    return bytes(data)


def lzw_decode(stream, min_size, count):
    """The reader side, used to check every image the writer made."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    pos = 0
    bits = 0
    acc = 0
    out = []
    size = min_size + 1
    table = [(i,) for i in range(clear)] + [None, None]
    prev = None
    while True:
        while bits < size:
            acc |= stream[pos] << bits
            pos += 1
            bits += 8
        code = acc & ((1 << size) - 1)
        acc >>= size
        bits -= size
        if code == clear:
            table = [(i,) for i in range(clear)] + [None, None]
            size = min_size + 1
            prev = None
            continue
        if code == end:
            break
        if prev is None:
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            table.append(prev + entry[:1])
        else:
            entry = prev + prev[:1]
            table.append(entry)
        out.extend(entry)
        prev = entry
        if len(table) == (1 << size) and size < 12:
            size += 1
    assert len(out) == count, (len(out), count)
    return out


def check_gif(data, c):
    assert data[:6] == b'GIF89a'
    w, h = struct.unpack('<HH', data[6:10])
    assert (w, h) == (c.w, c.h)
    pos = 13 + 48
    if data[pos] == 0x21:
        pos += 8
    assert data[pos] == 0x2C
    pos += 10
    min_size = data[pos]
    pos += 1
    stream = bytearray()
    while data[pos]:
        stream += data[pos + 1:pos + 1 + data[pos]]
        pos += 1 + data[pos]
    assert data[pos + 1:] == b'\x3b'
    assert lzw_decode(bytes(stream), min_size, w * h) == c.p


# --- the site icon ---------------------------------------------------------


def site_icon_pixels():
    c = Canvas(16, 16)
    c.rounded(0, 0, 16, 16, DB, DB)
    x = c.text(2, 4, 'Q', W)
    c.text(x - 1, 4, '9', YE)
    c.fill(2, 13, 12, 1, BL)
    return c


def ico(c):
    def and_mask():
        rows = bytearray()
        for y in range(15, -1, -1):
            bits = 0
            for x in range(16):
                if c.p[y * 16 + x] == T:
                    bits |= 1 << (15 - x)
            rows += struct.pack('>H', bits) + b'\0\0'
        return bytes(rows)

    def header(bpp, colours):
        return struct.pack('<IiiHHIIiiII', 40, 16, 32, 1, bpp, 0, 0, 0, 0, colours, 0)

    def palette_bytes(n):
        out = bytearray()
        for i in range(n):
            r, g, b = PALETTE[i] if i < len(PALETTE) else (0, 0, 0)
            if i == T:
                r, g, b = 0, 0, 0
            out += bytes((b, g, r, 0))
        return bytes(out)

    def four_bit():
        rows = bytearray()
        for y in range(15, -1, -1):
            for x in range(0, 16, 2):
                rows.append((c.p[y * 16 + x] << 4) | c.p[y * 16 + x + 1])
        return header(4, 16) + palette_bytes(16) + bytes(rows) + and_mask()

    def eight_bit():
        rows = bytearray()
        for y in range(15, -1, -1):
            rows += bytes(c.p[y * 16:(y + 1) * 16])
        return header(8, 256) + palette_bytes(256) + bytes(rows) + and_mask()

    def thirty_two():
        rows = bytearray()
        for y in range(15, -1, -1):
            for x in range(16):
                i = c.p[y * 16 + x]
                r, g, b = PALETTE[i]
                rows += bytes((b, g, r, 0 if i == T else 255))
        return header(32, 0) + bytes(rows) + and_mask()

    images = [(16, four_bit()), (0, eight_bit()), (0, thirty_two())]
    bpps = [4, 8, 32]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for (colours, img), bpp in zip(images, bpps):
        out += struct.pack('<BBBBHHII', 16, 16, colours, 0, 1, bpp, len(img), offset)
        offset += len(img)
    for _, img in images:
        out += img
    return bytes(out)


# --- the C++ table ---------------------------------------------------------


def cpp_bytes(data):
    lines = []
    for i in range(0, len(data), 16):
        lines.append('    ' + ', '.join('0x%02x' % b for b in data[i:i + 16]) + ',')
    return '\n'.join(lines)


def write_cpp(path, gifs, site_icon):
    out = ['// Generated by scripts/gen-icons.py: do not edit; change the drawings',
           '// there and run it again.',
           '#include "web/session/iconstore.h"',
           '',
           'namespace {',
           '']
    for i, (name, data) in enumerate(gifs):
        out.append('// %s' % name)
        out.append('const unsigned char kImage%d[] = {' % i)
        out.append(cpp_bytes(data))
        out.append('};')
    out.append('const unsigned char kSiteIcon[] = {')
    out.append(cpp_bytes(site_icon))
    out.append('};')
    out.append('')
    out.append('} // namespace')
    out.append('')
    out.append('const IconImage IconStore::images[] = {')
    for i, (name, data) in enumerate(gifs):
        out.append('    {"%s", kImage%d, %d},' % (name, i, len(data)))
    out.append('};')
    out.append('')
    out.append('const int IconStore::count = %d;' % len(gifs))
    out.append('')
    out.append('const IconImage IconStore::siteIcon = {"favicon.ico", kSiteIcon, %d};'
               % len(site_icon))
    out.append('')
    with open(path, 'w') as f:
        f.write('\n'.join(out))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, 'web', 'session', 'icons')
    os.makedirs(folder, exist_ok=True)
    gifs = []
    for name, c in build():
        data = gif(c)
        check_gif(data, c)
        gifs.append((name, data))
        with open(os.path.join(folder, name + '.gif'), 'wb') as f:
            f.write(data)
    site_icon = ico(site_icon_pixels())
    assert len(site_icon) == 2862, len(site_icon)
    with open(os.path.join(folder, 'favicon.ico'), 'wb') as f:
        f.write(site_icon)
    write_cpp(os.path.join(root, 'web', 'session', 'generated', 'iconimages.cpp'), gifs, site_icon)
    print('%d images and the site icon written' % len(gifs))


if __name__ == '__main__':
    main()
