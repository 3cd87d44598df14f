#!/usr/bin/env python3
"""Renders what a caller's terminal received with pyte, screen by screen.

usage: render_screens.py COLUMNS ROWS THEME < stream > screens

THEME is the terminal's own colours, "white-on-black" or "black-on-white":
what a cell in the default colours shows. A screen is everything between
two clear screens (ESC [2J); it is written out as every row it put on the
terminal, the rows that scrolled away included, each as its first 80
columns in text and in the colours they show (foreground and background
letters, bold foreground in capitals, "_" for a blank's foreground). Trailing rows no byte reached are
left out, so that screens of any height compare alike.

Lines starting with "FAULT" tell of a cell of the first 80 columns the
stream wrote or cleared in the terminal's default background (or a
character in its default foreground), and of anything written beyond
column 80.

The terminal erases with the current background (as xterm and most of
today's emulators do), which pyte alone does not.
"""
import sys

import pyte

SHOWN = 80
COLOUR_LETTERS = {
    "black": "k", "red": "r", "green": "g", "brown": "y", "blue": "b",
    "magenta": "m", "cyan": "c", "white": "w",
}


class ErasingScreen(pyte.HistoryScreen):
    def erase_in_display(self, how=0, *args, **kwargs):
        if how not in (2, 3):
            return super().erase_in_display(how, *args, **kwargs)
        for y in range(self.lines):
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs
        self.dirty.update(range(self.lines))

    def index(self):
        bottom = (self.margins or pyte.screens.Margins(0, self.lines - 1)).bottom
        at_bottom = self.cursor.y == bottom
        super().index()
        if at_bottom:
            line = self.buffer[bottom]
            for x in range(self.columns):
                line[x] = self.cursor.attrs


def letter(colour, bold, default):
    if colour == "default":
        colour = default
    code = COLOUR_LETTERS.get(colour, "?")
    return code.upper() if bold else code


def main():
    columns, rows, theme = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    fg_default, bg_default = ("white", "black") if theme == "white-on-black" else ("black", "white")
    data = sys.stdin.buffer.read().decode("utf-8", errors="replace")
    screen = ErasingScreen(columns, rows, history=100000, ratio=0.001)
    stream = pyte.Stream(screen)
    pieces = data.split("\x1b[2J")
    out = []
    for number, piece in enumerate(pieces):
        before = len(screen.history.top)
        stream.feed(("\x1b[2J" if number > 0 else "") + piece)
        lines = list(screen.history.top)[before:] + [screen.buffer[y] for y in range(rows)]
        shown = []
        for row, line in enumerate(lines):
            text, colours, touched = [], [], False
            for x in range(columns):
                if x not in line:
                    if x < SHOWN:
                        text.append(" ")
                        colours.append("_" + letter("default", False, bg_default))
                    continue
                cell = line[x]
                if x >= SHOWN:
                    if cell.data != " ":
                        out.append("FAULT screen %d row %d: column %d written" % (number, row, x + 1))
                    continue
                touched = True
                text.append(cell.data)
                # A blank shows no foreground.
                fg = letter(cell.fg, cell.bold, fg_default) if cell.data != " " else "_"
                colours.append(fg + letter(cell.bg, False, bg_default))
                if cell.bg == "default":
                    out.append("FAULT screen %d row %d column %d: default background" % (number, row, x + 1))
                elif cell.data != " " and cell.fg == "default":
                    out.append("FAULT screen %d row %d column %d: default foreground" % (number, row, x + 1))
            shown.append((touched and "".join(text).strip() != "", "".join(text) + " |" + "".join(colours)))
        while shown and not shown[-1][0]:
            shown.pop()
        out.append("=== screen %d" % number)
        out.extend(row for _, row in shown)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
