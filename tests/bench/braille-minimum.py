#!/usr/bin/python3
"""The fewest bytes that show each key's picture in cells, worked out from the screens.

Replays the program's output through pyte, a terminal emulator of its own: the screen before
each key and after it give the cells the key changed. For those cells alone it writes the bytes
a terminal of TERM=xterm-256color needs (its own control strings, as terminfo has them): the
cells grouped by what they look like, each group's colours set once, from the cursor where the
program left it, in the shortest moves between them, blanks erased in runs where that is
shorter. The bytes are then replayed from the screen before the key, and must give the screen
the program's bytes gave.

    braille-minimum.py COLS ROWS FOLDER

FOLDER holds start.bin (what came before the first key) and key-000.bin, key-001.bin, ...
Prints a line for each key: the bytes the program wrote, the fewest bytes, and "same" when
they replay to the same screen (else "differs").
"""
import copy
import os
import sys

import pyte
import pyte.graphics

ESC = "\x1b["
NAMES = {name: code - 30 for code, name in pyte.graphics.FG_ANSI.items()}
HEXES = {}
for number, hex_value in enumerate(pyte.graphics.FG_BG_256):
    HEXES.setdefault(hex_value, number)


def looks(char):
    """What a cell shows: a blank's foreground and weight show nothing."""
    lit = char.data != " "
    return (char.data, char.bg, char.reverse, char.fg if lit else None,
            char.bold if lit else None)


def colour(value, base):
    """The shortest control that sets the colour pyte names value; base 3 or 4."""
    if value == "default":
        return ESC + f"{base}9m"
    if value in NAMES:
        return ESC + f"{base}{NAMES[value]}m"
    return ESC + f"{base}8;5;{HEXES[value]}m"


def attributes(current, want):
    """The bytes that turn the attributes current (fg, bg, bold) into want; for a blank, want's
    fg and bold are None and stay as they are."""
    fg, bg, bold = want
    fg = current[0] if fg is None else fg
    bold = current[2] if bold is None else bold
    out = ""
    if current[2] and not bold:
        out = "\x1b(B\x1b[m"
        current = ("default", "default", False)
    if bold and not current[2]:
        out += ESC + "1m"
    if fg != current[0]:
        out += colour(fg, 3)
    if bg != current[1]:
        out += colour(bg, 4)
    return out, (fg, bg, bold)


def number(value):
    return str(value)


class Writer:
    def __init__(self, before, after):
        self.before, self.after = before, after
        self.cols, self.rows = before.columns, before.lines
        self.x, self.y = before.cursor.x, before.cursor.y
        if self.x >= self.cols:
            self.x = self.y = None
        attrs = before.cursor.attrs
        self.attrs = (attrs.fg, attrs.bg, attrs.bold)
        self.out = ""

    def rewritable(self, x, y):
        """A cell that shows the same in the attributes set now, written as a way of moving."""
        char = self.after.buffer[y][x]
        if looks(char) != looks(self.before.buffer[y][x]) or char.reverse:
            return None
        if char.bg != self.attrs[1]:
            return None
        if char.data != " " and (char.fg != self.attrs[0] or char.bold != self.attrs[2]):
            return None
        return char.data

    def across(self, x, y, to):
        """The shortest way along row y from column x to column to."""
        if x == to:
            return ""
        ways = [ESC + number(to + 1) + "G"]
        if to > x:
            ways.append(ESC + "C" if to - x == 1 else ESC + number(to - x) + "C")
            cells = [self.rewritable(c, y) for c in range(x, to)]
            if None not in cells:
                ways.append("".join(cells))
        else:
            ways.append("\b" * (x - to))
            ways.append(ESC + number(x - to) + "D")
        return min(ways, key=lambda way: len(way.encode()))

    def move(self, x, y):
        if (x, y) == (self.x, self.y):
            return
        ways = ["\x1b[H" if (x, y) == (0, 0) else ESC + f"{y + 1};{x + 1}H"]
        if self.y is not None:
            if y == self.y:
                down = ""
            elif y < self.y:
                down = min(ESC + number(y + 1) + "d",
                           ESC + "A" if self.y - y == 1 else ESC + number(self.y - y) + "A",
                           key=len)
            else:
                down = min(ESC + number(y + 1) + "d", ESC + number(y - self.y) + "B", key=len)
            ways.append(down + self.across(self.x, y, x))
            ways.append(down + "\r" + self.across(0, y, x))
        self.out += min(ways, key=lambda way: len(way.encode()))
        self.x, self.y = x, y

    def write(self, cells):
        """The cells of one look, in rows, left to right; runs of blanks erased at once where
        that is shorter."""
        cells = sorted(cells, key=lambda cell: (cell[1], cell[0]))
        i = 0
        while i < len(cells):
            x, y = cells[i]
            char = self.after.buffer[y][x]
            run = 1
            while (char.data == " " and i + run < len(cells)
                   and cells[i + run] == (x + run, y)):
                run += 1
            self.move(x, y)
            erase = ESC + number(run) + "X"
            if char.data == " " and len(erase) < run:
                self.out += erase
                i += run
                continue
            self.out += char.data
            self.x += 1
            if self.x >= self.cols:
                self.x = self.y = None
            i += 1

    def bytes(self):
        changed = [(x, y) for y in range(self.rows) for x in range(self.cols)
                   if looks(self.before.buffer[y][x]) != looks(self.after.buffer[y][x])]
        groups = {}
        for x, y in changed:
            char = self.after.buffer[y][x]
            lit = char.data != " "
            key = (char.fg if lit else None, char.bg, char.bold if lit else None)
            groups.setdefault(key, []).append((x, y))
        # Blanks go with the first group of their background; the group the attributes set
        # now suit goes first.
        keys = sorted(groups, key=lambda key: (attributes(self.attrs, key)[0] != "",
                                               key[0] is not None))
        done = set()
        for key in keys:
            if key in done:
                continue
            cells = list(groups[key])
            done.add(key)
            blank = (None, key[1], None)
            if blank in groups and blank not in done:
                cells += groups[blank]
                done.add(blank)
            switch, self.attrs = attributes(self.attrs, key)
            self.out += switch
            self.write(cells)
        return self.out


def same(a, b):
    return all(looks(a.buffer[y][x]) == looks(b.buffer[y][x])
               for y in range(a.lines) for x in range(a.columns))


def main():
    cols, rows, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    screen = pyte.Screen(cols, rows)
    stream = pyte.ByteStream(screen)
    with open(os.path.join(folder, "start.bin"), "rb") as start:
        stream.feed(start.read())
    key = 0
    while os.path.exists(os.path.join(folder, f"key-{key:03}.bin")):
        with open(os.path.join(folder, f"key-{key:03}.bin"), "rb") as written:
            sent = written.read()
        before = copy.deepcopy(screen)
        stream.feed(sent)
        fewest = Writer(before, screen).bytes()
        replayed = copy.deepcopy(before)
        pyte.ByteStream(replayed).feed(fewest.encode())
        print(len(sent), len(fewest.encode()), "same" if same(replayed, screen) else "differs")
        key += 1


if __name__ == "__main__":
    main()
