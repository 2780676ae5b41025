#!/usr/bin/env python3
"""Draws the default skin: the window-frame images, the toolbar button images
and the about picture, written as 24-bit BMP files into skins/base/ (or the folder given as
the first argument).

Standard library only. Shapes are drawn with 4 x 4 supersampling, so the
glyphs have smooth edges, and the output is the same byte for byte on every run.

The frame images are sized for the frame metrics of the program's metrics
table: borders of CX_FRAME x CY_FRAME pixels and a caption of CY_SIZE pixels.
"""

import math
import os
import struct
import sys

CX_FRAME = 4
CY_FRAME = 4
CY_SIZE = 18

BACKGROUND = (235, 235, 235)        # the windows' client colour
CAPTION_TOP = (62, 84, 106)         # caption gradient, around slate (45, 62, 80)
CAPTION_BOTTOM = (36, 50, 65)
CAPTION_HIGHLIGHT = (82, 106, 130)  # the caption's top row
GLYPH_LIGHT = (244, 247, 250)
BORDER_LIGHT = (222, 227, 232)
BORDER_LINE = (104, 121, 138)
SLATE = (45, 62, 80)
GREEN = (39, 164, 92)
RED = (206, 62, 50)
ORANGE = (226, 122, 30)
BLUE = (41, 124, 182)
HOVER_FILL = (214, 226, 238)
HOVER_EDGE = (122, 156, 190)

SUBSAMPLES = 4


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [[list(map(float, colour)) for _ in range(width)] for _ in range(height)]

    def set(self, x, y, colour):
        self.pixels[y][x] = list(map(float, colour))

    def fill_rows(self, colour_of_row):
        for y in range(self.height):
            for x in range(self.width):
                self.set(x, y, colour_of_row(y))

    def paint(self, inside, colour, box=None):
        """Blends `colour` over every pixel in proportion to the part of it
        for which inside(x, y) holds (x, y in pixel units, pixel centres at .5)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(int(math.floor(x0)), 0), max(int(math.floor(y0)), 0)
        x1, y1 = min(int(math.ceil(x1)), self.width), min(int(math.ceil(y1)), self.height)
        step = 1.0 / SUBSAMPLES
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SUBSAMPLES):
                    for sx in range(SUBSAMPLES):
                        if inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    a = hits / (SUBSAMPLES * SUBSAMPLES)
                    p = self.pixels[py][px]
                    self.pixels[py][px] = [p[i] * (1 - a) + colour[i] * a for i in range(3)]

    def bytes_bmp(self):
        """The canvas as a 24-bit bottom-up BMP file."""
        row_size = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):
            row = bytearray()
            for x in range(self.width):
                r, g, b = (max(0, min(255, int(round(c)))) for c in self.pixels[y][x])
                row += bytes((b, g, r))
            row += b"\0" * (row_size - len(row))
            data += row
        header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return header + info + bytes(data)


# Shapes: predicates on a point, with bounding boxes for speed.

def segment(ax, ay, bx, by, width):
    half = width / 2.0
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        cx, cy = ax + t * dx, ay + t * dy
        return (x - cx) ** 2 + (y - cy) ** 2 <= half * half

    box = (min(ax, bx) - half - 1, min(ay, by) - half - 1, max(ax, bx) + half + 1, max(ay, by) + half + 1)
    return inside, box


def disc(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r), (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)


def ring(cx, cy, r, width):
    inner, outer = r - width / 2.0, r + width / 2.0

    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        return inner * inner <= d2 <= outer * outer

    return inside, (cx - outer - 1, cy - outer - 1, cx + outer + 1, cy + outer + 1)


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        nx = min(max(x, x0 + radius), x1 - radius)
        ny = min(max(y, y0 + radius), y1 - radius)
        return (x - nx) ** 2 + (y - ny) ** 2 <= radius * radius

    return inside, (x0 - 1, y0 - 1, x1 + 1, y1 + 1)


def rect_outline(x0, y0, x1, y1, width):
    def inside(x, y):
        outer = x0 <= x <= x1 and y0 <= y <= y1
        inner = x0 + width < x < x1 - width and y0 + width < y < y1 - width
        return outer and not inner

    return inside, (x0 - 1, y0 - 1, x1 + 1, y1 + 1)


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1)


def draw(canvas, shape, colour):
    inside, box = shape
    canvas.paint(inside, colour, box)


# The frame.

def caption_row(y):
    """The caption's vertical gradient; every column alike, so it tiles."""
    if y == 0:
        return CAPTION_HIGHLIGHT
    t = (y - 1) / max(CY_SIZE - 2, 1)
    return tuple(CAPTION_TOP[i] + (CAPTION_BOTTOM[i] - CAPTION_TOP[i]) * t for i in range(3))


def caption_canvas(width):
    canvas = Canvas(width, CY_SIZE, BACKGROUND)
    canvas.fill_rows(caption_row)
    return canvas


def title_bar():
    # 96 wide: the widest cap (34) plus the 10-pixel tile band, with room to
    # spare. The emblem sits in the first 20 columns of the left cap, which the
    # tiles never cover.
    canvas = caption_canvas(96)
    shield = [(5.5, 3.0), (12.0, 1.5), (18.5, 3.0), (18.5, 9.0), (12.0, 16.5), (5.5, 9.0)]
    draw(canvas, polygon(shield), (93, 168, 222))
    draw(canvas, segment(8.8, 8.8, 11.2, 11.4, 1.8), GLYPH_LIGHT)
    draw(canvas, segment(11.2, 11.4, 15.4, 5.8, 1.8), GLYPH_LIGHT)
    return canvas


def caption_button(glyph):
    canvas = caption_canvas(CY_SIZE)
    glyph(canvas)
    return canvas


def close_glyph(canvas):
    draw(canvas, segment(5.5, 5.5, 12.5, 12.5, 1.7), GLYPH_LIGHT)
    draw(canvas, segment(12.5, 5.5, 5.5, 12.5, 1.7), GLYPH_LIGHT)


def max_glyph(canvas):
    draw(canvas, rect_outline(5.0, 5.0, 13.0, 13.0, 1.2), GLYPH_LIGHT)
    draw(canvas, rounded_rect(5.0, 5.0, 13.0, 6.6, 0.01), GLYPH_LIGHT)


def restore_glyph(canvas):
    draw(canvas, rect_outline(7.5, 4.0, 14.0, 10.5, 1.1), GLYPH_LIGHT)
    # The front window hides the back one's corner.
    front = rounded_rect(4.0, 7.5, 10.5, 14.0, 0.01)
    canvas.paint(front[0], caption_row(11), front[1])
    draw(canvas, rect_outline(4.0, 7.5, 10.5, 14.0, 1.1), GLYPH_LIGHT)
    draw(canvas, rounded_rect(4.0, 7.5, 10.5, 9.0, 0.01), GLYPH_LIGHT)


def min_glyph(canvas):
    draw(canvas, rounded_rect(5.0, 11.5, 13.0, 13.2, 0.5), GLYPH_LIGHT)


def border(length, across, horizontal):
    """A light band with a line along both edges; the same image serves top and
    bottom (or left and right), so it is symmetric across its thickness. The
    vertical band also closes the corners, which it covers."""
    width, height = (length, across) if horizontal else (across, length)
    canvas = Canvas(width, height, BORDER_LIGHT)
    for y in range(height):
        for x in range(width):
            position = y if horizontal else x
            if position == 0 or position == across - 1:
                canvas.set(x, y, BORDER_LINE)
            if not horizontal and (y == 0 or y == length - 1):
                canvas.set(x, y, BORDER_LINE)
    return canvas


# The toolbar.

BUTTON = 32


def toolbar_pair(glyph):
    """The normal image (which is also the pressed one) and the hover image."""
    normal = Canvas(BUTTON, BUTTON, BACKGROUND)
    glyph(normal)
    hover = Canvas(BUTTON, BUTTON, BACKGROUND)
    draw(hover, rounded_rect(0.5, 0.5, BUTTON - 0.5, BUTTON - 0.5, 5.0), HOVER_EDGE)
    draw(hover, rounded_rect(1.5, 1.5, BUTTON - 1.5, BUTTON - 1.5, 4.0), HOVER_FILL)
    glyph(hover)
    return normal, hover


def menu_glyph(c):
    for y in (10.0, 16.0, 22.0):
        draw(c, segment(9.0, y, 23.0, y, 2.6), SLATE)


def add_glyph(c):
    draw(c, segment(16.0, 8.0, 16.0, 24.0, 4.0), GREEN)
    draw(c, segment(8.0, 16.0, 24.0, 16.0, 4.0), GREEN)


def delete_glyph(c):
    draw(c, segment(10.0, 10.0, 22.0, 22.0, 4.0), RED)
    draw(c, segment(22.0, 10.0, 10.0, 22.0, 4.0), RED)


def play_glyph(c):
    draw(c, polygon([(11.0, 8.0), (24.5, 16.0), (11.0, 24.0)]), GREEN)


def pause_glyph(c):
    draw(c, rounded_rect(9.5, 8.0, 14.0, 24.0, 1.0), ORANGE)
    draw(c, rounded_rect(18.0, 8.0, 22.5, 24.0, 1.0), ORANGE)


def pause_all_glyph(c):
    draw(c, disc(16.0, 16.0, 11.5), ORANGE)
    draw(c, rounded_rect(11.5, 10.5, 14.5, 21.5, 0.8), GLYPH_LIGHT)
    draw(c, rounded_rect(17.5, 10.5, 20.5, 21.5, 0.8), GLYPH_LIGHT)


def resume_all_glyph(c):
    draw(c, disc(16.0, 16.0, 11.5), GREEN)
    draw(c, polygon([(13.0, 10.0), (22.0, 16.0), (13.0, 22.0)]), GLYPH_LIGHT)


def about_glyph(c):
    draw(c, ring(16.0, 16.0, 10.5, 2.2), BLUE)
    draw(c, disc(16.0, 11.0, 1.8), BLUE)
    draw(c, segment(16.0, 15.0, 16.0, 22.0, 3.0), BLUE)


TOOLBAR = [
    ("mainmenu", menu_glyph),
    ("add", add_glyph),
    ("delete", delete_glyph),
    ("start", play_glyph),
    ("stop", pause_glyph),
    ("stopall", pause_all_glyph),
    ("resumall", resume_all_glyph),
    ("aboutbutton", about_glyph),
]


# The about picture: the product's emblem and name, 220 x 100.

FONT = {
    "W": ["1...1", "1...1", "1...1", "1.1.1", "1.1.1", "1.1.1", ".1.1."],
    "i": ["..1..", ".....", ".11..", "..1..", "..1..", "..1..", ".111."],
    "n": [".....", ".....", "1.11.", "11..1", "1...1", "1...1", "1...1"],
    "O": [".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
    "s": [".....", ".....", ".1111", "1....", ".111.", "....1", "1111."],
    "t": ["..1..", "..1..", "11111", "..1..", "..1..", "..1..", "...11"],
    "r": [".....", ".....", "1.11.", "11..1", "1....", "1....", "1...."],
    "e": [".....", ".....", ".111.", "1...1", "11111", "1....", ".111."],
    "l": [".11..", "..1..", "..1..", "..1..", "..1..", "..1..", ".111."],
    "1": ["..1..", ".11..", "..1..", "..1..", "..1..", "..1..", ".111."],
    "0": [".111.", "1...1", "1..11", "1.1.1", "11..1", "1...1", ".111."],
    ".": [".....", ".....", ".....", ".....", ".....", ".11..", ".11.."],
}


def text_width(text, scale):
    return (len(text) * 6 - 1) * scale


def draw_text(canvas, text, x0, y0, scale, colour):
    """Draws `text` from the dot font as rounded strokes: each dot a disc,
    joined to its neighbours."""
    for index, char in enumerate(text):
        rows = FONT[char]
        on = lambda c, r: 0 <= r < 7 and 0 <= c < 5 and rows[r][c] == "1"
        left = x0 + index * 6 * scale
        centre = lambda c, r: (left + (c + 0.5) * scale, y0 + (r + 0.5) * scale)
        width = 1.15 * scale
        for r in range(7):
            for c in range(5):
                if not on(c, r):
                    continue
                cx, cy = centre(c, r)
                draw(canvas, disc(cx, cy, width / 2), colour)
                for dc, dr in ((1, 0), (0, 1)):
                    if on(c + dc, r + dr):
                        draw(canvas, segment(cx, cy, *centre(c + dc, r + dr), width), colour)
                for dc in (1, -1):
                    if on(c + dc, r + 1) and not on(c + dc, r) and not on(c, r + 1):
                        draw(canvas, segment(cx, cy, *centre(c + dc, r + 1), width), colour)


def about_picture():
    width, height = 220, 100
    canvas = Canvas(width, height, BACKGROUND)
    top, bottom = CAPTION_TOP, (28, 39, 51)
    canvas.fill_rows(lambda y: tuple(top[i] + (bottom[i] - top[i]) * y / (height - 1) for i in range(3)))
    shield = [(96.0, 10.0), (110.0, 6.0), (124.0, 10.0), (124.0, 24.0), (110.0, 42.0), (96.0, 24.0)]
    draw(canvas, polygon(shield), (93, 168, 222))
    draw(canvas, segment(102.5, 23.0, 108.0, 29.0, 3.2), GLYPH_LIGHT)
    draw(canvas, segment(108.0, 29.0, 117.5, 16.5, 3.2), GLYPH_LIGHT)
    draw_text(canvas, "WinOstrel", (width - text_width("WinOstrel", 3)) // 2, 52, 3, GLYPH_LIGHT)
    draw_text(canvas, "1.00", (width - text_width("1.00", 2)) // 2, 81, 2, (170, 192, 214))
    return canvas


def images():
    """Every file of the skin, by name."""
    result = {
        "titlebar.bmp": title_bar(),
        "closebutton.bmp": caption_button(close_glyph),
        "maxbutton.bmp": caption_button(max_glyph),
        "resumbutton.bmp": caption_button(restore_glyph),
        "minbutton.bmp": caption_button(min_glyph),
        "hborder.bmp": border(96, CY_FRAME, True),
        "vborder.bmp": border(96, CX_FRAME, False),
        "about.bmp": about_picture(),
    }
    for name, glyph in TOOLBAR:
        normal, hover = toolbar_pair(glyph)
        result[name + ".bmp"] = normal
        result[name + "1.bmp"] = hover
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "skins", "base")
    os.makedirs(target, exist_ok=True)
    for name, canvas in sorted(images().items()):
        with open(os.path.join(target, name), "wb") as out:
            out.write(canvas.bytes_bmp())
    return 0


if __name__ == "__main__":
    sys.exit(main())
