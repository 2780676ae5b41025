#!/usr/bin/env python3
"""Draws the images built into the control panel: the bitmaps, the program
icon and the program cursor, written into src/res/art/ (or the folder given as
the first argument).

  132  tree images, 100 x 16: closed folder, open folder, file, root (a
       cabinet), selected root, drive, on white (the transparent colour)
  129, 138 to 141  the add item dialog's toggles: "Write Protect", "Drive",
       "File", "Folder", "Full Protect"
  149 to 152  Cancel (hover), Cancel, OK, OK (hover), 80 x 22 on light grey
  153  browse button, an 18 x 18 folder; its first pixel names the colour
       that is made transparent
  160  drive tree images, 32 x 16: a drive, a computer, on white
  154  the program icon (16, 32 and 48 pixels, 32-bit with alpha)
  137  the program cursor, a small arrow with its hot spot at (0, 0)
  155  the menu: a binary menu template (header, then per item a flags word,
       a command-id word unless the item opens a submenu, the UTF-16 text and
       its terminating zero; the end flag marks the last item of each level)

Standard library only; shapes come from the default skin's generator, so the
two share one look, and the output is the same byte for byte on every run.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_default_skin as skin  # noqa: E402
from make_default_skin import Canvas, draw, disc, polygon, rect_outline, rounded_rect, segment  # noqa: E402

WHITE = (255, 255, 255)
BUTTON_GROUND = (212, 212, 212)
TOGGLE_GROUND = (224, 224, 224)
INK = (24, 24, 24)
SHADOW = (150, 150, 150)
FOLDER = (232, 176, 58)
FOLDER_DARK = (176, 122, 26)
FOLDER_LIGHT = (250, 212, 120)
PAPER = (250, 250, 250)
PAPER_EDGE = (110, 118, 128)
METAL = (176, 184, 194)
METAL_DARK = (92, 102, 114)
SCREEN = (64, 132, 196)
SHIELD = (93, 168, 222)

# A 5 x 7 pixel font for the words on the bitmaps.
GLYPHS = {
    "A": [".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
    "C": [".111.", "1...1", "1....", "1....", "1....", "1...1", ".111."],
    "D": ["1111.", "1...1", "1...1", "1...1", "1...1", "1...1", "1111."],
    "F": ["11111", "1....", "1....", "1111.", "1....", "1....", "1...."],
    "K": ["1...1", "1..1.", "1.1..", "11...", "1.1..", "1..1.", "1...1"],
    "O": [".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
    "P": ["1111.", "1...1", "1...1", "1111.", "1....", "1....", "1...."],
    "W": ["1...1", "1...1", "1...1", "1.1.1", "1.1.1", "1.1.1", ".1.1."],
    "a": [".....", ".....", ".111.", "....1", ".1111", "1...1", ".1111"],
    "c": [".....", ".....", ".111.", "1....", "1....", "1...1", ".111."],
    "d": ["....1", "....1", ".1111", "1...1", "1...1", "1...1", ".1111"],
    "e": [".....", ".....", ".111.", "1...1", "11111", "1....", ".111."],
    "i": ["..1..", ".....", ".11..", "..1..", "..1..", "..1..", ".111."],
    "l": [".11..", "..1..", "..1..", "..1..", "..1..", "..1..", ".111."],
    "n": [".....", ".....", "1.11.", "11..1", "1...1", "1...1", "1...1"],
    "o": [".....", ".....", ".111.", "1...1", "1...1", "1...1", ".111."],
    "r": [".....", ".....", "1.11.", "11..1", "1....", "1....", "1...."],
    "t": ["..1..", "..1..", "11111", "..1..", "..1..", "..1..", "...11"],
    "u": [".....", ".....", "1...1", "1...1", "1...1", "1..11", ".11.1"],
    "v": [".....", ".....", "1...1", "1...1", "1...1", ".1.1.", "..1.."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def text_width(text):
    return len(text) * 6 - 1


def draw_word(canvas, text, x0, y0, colour):
    for index, char in enumerate(text):
        for r, row in enumerate(GLYPHS[char]):
            for c, dot in enumerate(row):
                x, y = x0 + index * 6 + c, y0 + r
                if dot == "1" and 0 <= x < canvas.width and 0 <= y < canvas.height:
                    canvas.set(x, y, colour)


# Dialog buttons, 80 x 22.

def tick(dx, dy):
    return [segment(6.0 + dx, 11.5 + dy, 10.0 + dx, 16.0 + dy, 3.0),
            segment(10.0 + dx, 16.0 + dy, 18.0 + dx, 5.5 + dy, 3.0)]


def cross(dx, dy):
    return [segment(6.5 + dx, 5.5 + dy, 16.5 + dx, 16.5 + dy, 3.0),
            segment(16.5 + dx, 5.5 + dy, 6.5 + dx, 16.5 + dy, 3.0)]


def dialog_button(glyph, colour, word, shadow):
    canvas = Canvas(80, 22, BUTTON_GROUND)
    draw(canvas, rect_outline(0.0, 0.0, 80.0, 22.0, 1.0), (160, 160, 160))
    text_x = 24 + (52 - text_width(word)) // 2
    if shadow:
        for shape in glyph(1.5, 1.5):
            draw(canvas, shape, SHADOW)
        draw_word(canvas, word, text_x + 1, 9, SHADOW)
    for shape in glyph(0.0, 0.0):
        draw(canvas, shape, colour)
    draw_word(canvas, word, text_x, 8, INK)
    return canvas


# Toggles of the add item dialog.

def toggle(word, width):
    canvas = Canvas(width, 14, TOGGLE_GROUND)
    draw_word(canvas, word, (width - text_width(word)) // 2, 3, INK)
    return canvas


# Small pictures, 16 x 16 at (x, 0).

def closed_folder(c, x):
    draw(c, polygon([(x + 1.5, 3.5), (x + 6.5, 3.5), (x + 8.0, 5.0), (x + 14.5, 5.0), (x + 14.5, 13.5),
                     (x + 1.5, 13.5)]), FOLDER_DARK)
    draw(c, rounded_rect(x + 2.5, 6.0, x + 13.5, 12.5, 0.3), FOLDER)


def open_folder(c, x):
    draw(c, polygon([(x + 1.5, 3.5), (x + 6.5, 3.5), (x + 8.0, 5.0), (x + 13.5, 5.0), (x + 13.5, 13.5),
                     (x + 1.5, 13.5)]), FOLDER_DARK)
    draw(c, polygon([(x + 4.0, 7.5), (x + 15.5, 7.5), (x + 13.0, 13.5), (x + 1.5, 13.5)]), FOLDER_LIGHT)


def file_page(c, x):
    draw(c, polygon([(x + 3.5, 1.5), (x + 9.5, 1.5), (x + 12.5, 4.5), (x + 12.5, 14.5), (x + 3.5, 14.5)]),
         PAPER_EDGE)
    draw(c, polygon([(x + 4.5, 2.5), (x + 9.0, 2.5), (x + 11.5, 5.0), (x + 11.5, 13.5), (x + 4.5, 13.5)]), PAPER)
    for y in (6.5, 8.5, 10.5):
        draw(c, segment(x + 6.0, y, x + 10.0, y, 0.8), METAL_DARK)


def cabinet(c, x, selected):
    draw(c, rounded_rect(x + 2.5, 1.5, x + 13.5, 14.5, 1.0), METAL_DARK)
    draw(c, rounded_rect(x + 3.5, 2.5, x + 12.5, 13.5, 0.5), SHIELD if selected else METAL)
    for y in (5.0, 10.0):
        draw(c, segment(x + 3.5, y + 2.0, x + 12.5, y + 2.0, 0.8), METAL_DARK)
        draw(c, segment(x + 7.0, y, x + 9.0, y, 1.2), PAPER if selected else METAL_DARK)


def drive(c, x):
    draw(c, rounded_rect(x + 1.5, 5.5, x + 14.5, 11.5, 1.2), METAL_DARK)
    draw(c, rounded_rect(x + 2.5, 6.5, x + 13.5, 10.5, 0.8), METAL)
    draw(c, disc(x + 11.5, 8.5, 1.0), (60, 190, 90))


def computer(c, x):
    draw(c, rounded_rect(x + 1.5, 1.5, x + 14.5, 11.0, 1.0), METAL_DARK)
    draw(c, rounded_rect(x + 3.0, 3.0, x + 13.0, 9.5, 0.3), SCREEN)
    draw(c, rounded_rect(x + 6.5, 11.0, x + 9.5, 13.0, 0.1), METAL_DARK)
    draw(c, rounded_rect(x + 3.5, 13.0, x + 12.5, 14.5, 0.5), METAL_DARK)


def tree_images():
    canvas = Canvas(100, 16, WHITE)
    closed_folder(canvas, 0)
    open_folder(canvas, 16)
    file_page(canvas, 32)
    cabinet(canvas, 48, False)
    cabinet(canvas, 64, True)
    drive(canvas, 80)
    return canvas


def drive_images():
    canvas = Canvas(32, 16, WHITE)
    drive(canvas, 0)
    computer(canvas, 16)
    return canvas


def browse_folder():
    canvas = Canvas(18, 18, (192, 192, 192))
    draw(canvas, polygon([(1.5, 3.5), (7.0, 3.5), (8.5, 5.0), (16.5, 5.0), (16.5, 15.5), (1.5, 15.5)]), FOLDER_DARK)
    draw(canvas, polygon([(4.0, 8.0), (17.0, 8.0), (15.0, 15.5), (1.5, 15.5)]), FOLDER_LIGHT)
    # The first pixel stays the ground colour, which is made transparent.
    canvas.set(0, 0, (192, 192, 192))
    return canvas


# Icon and cursor: 32-bit images with alpha.

class AlphaCanvas:
    """Colour and coverage per pixel; starts fully transparent."""

    def __init__(self, size):
        self.width = self.height = size
        self.colour = [[[0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
        self.alpha = [[0.0] * size for _ in range(size)]

    def paint(self, inside, colour, box=None):
        cover = Canvas(self.width, self.height, (0, 0, 0))
        cover.paint(inside, (255, 255, 255), box)
        for y in range(self.height):
            for x in range(self.width):
                a = cover.pixels[y][x][0] / 255.0
                if a <= 0:
                    continue
                old_a = self.alpha[y][x]
                new_a = a + old_a * (1 - a)
                self.colour[y][x] = [(colour[i] * a + self.colour[y][x][i] * old_a * (1 - a)) / new_a
                                     for i in range(3)]
                self.alpha[y][x] = new_a

    def dib(self):
        """A 32-bit icon image: header of double height, BGRA rows bottom-up,
        then the AND mask (1 where transparent)."""
        size = self.width
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytearray()
        for y in range(size - 1, -1, -1):
            for x in range(size):
                r, g, b = (max(0, min(255, int(round(c)))) for c in self.colour[y][x])
                a = max(0, min(255, int(round(self.alpha[y][x] * 255))))
                pixels += bytes((b, g, r, a))
        mask_row = ((size + 31) // 32) * 4
        mask = bytearray()
        for y in range(size - 1, -1, -1):
            row = bytearray(mask_row)
            for x in range(size):
                if self.alpha[y][x] < 0.5 / 255:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        return header + bytes(pixels) + bytes(mask)


def icon_file(canvases, kind, hotspots=None):
    """An .ico (kind 1) or .cur (kind 2) file holding the images."""
    out = struct.pack("<HHH", 0, kind, len(canvases))
    offset = 6 + 16 * len(canvases)
    images = []
    for index, canvas in enumerate(canvases):
        data = canvas.dib()
        size = canvas.width
        if kind == 1:
            planes, bits = 1, 32
        else:
            planes, bits = hotspots[index]
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, planes, bits, len(data), offset)
        offset += len(data)
        images.append(data)
    return out + b"".join(images)


def program_icon(size):
    canvas = AlphaCanvas(size)
    k = size / 16.0
    shield = [(2.0 * k, 2.5 * k), (8.0 * k, 0.8 * k), (14.0 * k, 2.5 * k), (14.0 * k, 8.0 * k),
              (8.0 * k, 15.2 * k), (2.0 * k, 8.0 * k)]
    draw(canvas, polygon(shield), skin.SLATE)
    inner = [(3.2 * k, 3.3 * k), (8.0 * k, 2.0 * k), (12.8 * k, 3.3 * k), (12.8 * k, 7.8 * k),
             (8.0 * k, 13.6 * k), (3.2 * k, 7.8 * k)]
    draw(canvas, polygon(inner), SHIELD)
    draw(canvas, segment(5.2 * k, 7.6 * k, 7.4 * k, 10.0 * k, 1.6 * k), skin.GLYPH_LIGHT)
    draw(canvas, segment(7.4 * k, 10.0 * k, 11.0 * k, 5.0 * k, 1.6 * k), skin.GLYPH_LIGHT)
    return canvas


def program_cursor():
    canvas = AlphaCanvas(32)
    # The tip reaches past the corner, so the hot-spot pixel is fully covered.
    arrow = [(-0.5, -1.5), (-0.5, 17.0), (4.2, 13.2), (7.0, 19.5), (9.6, 18.4), (6.9, 12.3), (12.2, 12.3)]
    draw(canvas, polygon(arrow), (0, 0, 0))
    inner = [(1.2, 2.8), (1.2, 14.2), (4.6, 11.1), (7.6, 17.9), (8.1, 17.7), (5.1, 11.0), (9.4, 11.0)]
    draw(canvas, polygon(inner), (255, 255, 255))
    return canvas


# Menu 155: two popups, the main menu and the tray menu. An entry is
# (text, command id), (text, [entries]) for a submenu, or None for a separator.
MENU_155 = [
    ("&Menu", [
        ("&Add", 32787),
        ("&Delete", 32788),
        ("&Pause", 32789),
        ("&Resume", 32790),
        None,
        ("&Option", [("Change Password", 32779)]),
        None,
        ("&Help", [
            ("&Contents", 32782),
            ("&Product Support", 32783),
            ("&WinOstrel Homepage", 32784),
            ("&About WinOstrel", 32785),
        ]),
        None,
        ("E&xit", 32772),
    ]),
    ("ShellMenu", [
        ("&Show MainWindow", 32773),
        None,
        ("&Contents", 32782),
        ("&Product Support", 32783),
        ("&WinOstrel Homepage", 32784),
        ("&About WinOstrel", 32785),
        None,
        ("E&xit", 32772),
    ]),
]

MF_POPUP = 0x10
MF_END = 0x80


def menu_items(entries):
    """The items of one menu level and of its submenus, in template order."""
    out = b""
    for index, entry in enumerate(entries):
        end = MF_END if index == len(entries) - 1 else 0
        if entry is None:
            out += struct.pack("<HH", end, 0) + "\0".encode("utf-16-le")
            continue
        text, content = entry
        label = (text + "\0").encode("utf-16-le")
        if isinstance(content, list):
            out += struct.pack("<H", MF_POPUP | end) + label + menu_items(content)
        else:
            out += struct.pack("<HH", end, content) + label
    return out


def menu_template(entries):
    # Version 0, no extra header bytes.
    return struct.pack("<HH", 0, 0) + menu_items(entries)


def files():
    """Every file, by name, as bytes."""
    bitmaps = {
        "132-tree.bmp": tree_images(),
        "129-writeprotect.bmp": toggle("Write Protect", 80),
        "138-drive.bmp": toggle("Drive", 64),
        "139-file.bmp": toggle("File", 64),
        "140-folder.bmp": toggle("Folder", 64),
        "141-fullprotect.bmp": toggle("Full Protect", 80),
        "149-cancel-hover.bmp": dialog_button(cross, skin.RED, "Cancel", True),
        "150-cancel.bmp": dialog_button(cross, skin.RED, "Cancel", False),
        "151-ok.bmp": dialog_button(tick, skin.GREEN, "OK", False),
        "152-ok-hover.bmp": dialog_button(tick, skin.GREEN, "OK", True),
        "153-browse.bmp": browse_folder(),
        "160-drives.bmp": drive_images(),
    }
    result = {name: canvas.bytes_bmp() for name, canvas in bitmaps.items()}
    result["154-winostrel.ico"] = icon_file([program_icon(16), program_icon(32), program_icon(48)], 1)
    result["137-arrow.cur"] = icon_file([program_cursor()], 2, [(0, 0)])
    result["155-menu.bin"] = menu_template(MENU_155)
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "res", "art")
    os.makedirs(target, exist_ok=True)
    for name, data in sorted(files().items()):
        with open(os.path.join(target, name), "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
