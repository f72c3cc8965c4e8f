#!/usr/bin/env python3
"""Reads a saved results list back with the parser a user's tools would use and prints its
table: one line per row, each cell as the hexadecimal digits of its UTF-8 bytes, cells
separated by commas. A document that its parser rejects ends the script with status 1.

Usage: read_export.py xml|html|csv|txt|rtf FILE
"""

import csv
import re
import sys
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser

NBSP = "\u00a0"


def read_xml(path):
    root = ElementTree.parse(path).getroot()
    if root.tag != "LISTVIEW":
        raise ValueError("root element is " + root.tag)
    rows = []
    for row in root:
        if row.tag not in ("HROW", "ROW"):
            raise ValueError("unexpected element " + row.tag)
        # Exactly what the parser gives: a space written as a no-break space would show here.
        rows.append([cell.text or "" for cell in row])
    return rows


class TableParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag in ("td", "th"):
            if self.row is None:
                raise ValueError("cell outside a row")
            self.cell = []

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            text = "".join(self.cell)
            # An empty cell is written as one no-break space.
            self.row.append("" if text == NBSP else text.replace(NBSP, " "))
            self.cell = None
        elif tag == "tr":
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def read_html(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\xff\xfe"):
        raise ValueError("no byte-order mark")
    parser = TableParser()
    parser.feed(data.decode("utf-16"))
    parser.close()
    return parser.rows


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [row for row in csv.reader(f, delimiter=";", strict=True)]


def read_txt(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    return [line.split("\t") for line in text.split("\r\n")] if text else []


CONTROL = re.compile(r"\\([a-zA-Z]+)(-?\d+)? ?")
SKIPPED_DESTINATIONS = {"fonttbl", "colortbl", "stylesheet", "info", "pict"}


class RtfReader:
    """A small reader of the RTF that a table export uses: groups, skipped destinations,
    control words and symbols, \\'hh and \\uN with its fallback characters, and the table words
    \\cell and \\row. Text is only taken inside a cell."""

    def __init__(self, text):
        self.text = text
        self.rows, self.cells, self.cell = [], [], []
        self.skip = False
        self.fallback = 1
        self.pending_fallback = 0
        self.high_surrogate = None

    def emit(self, char):
        if self.pending_fallback > 0:
            self.pending_fallback -= 1
            return
        if not self.skip:
            self.cell.append(char)

    def emit_unicode(self, value):
        if value < 0:
            value += 65536
        if 0xD800 <= value < 0xDC00:
            self.high_surrogate = value
        elif 0xDC00 <= value < 0xE000 and self.high_surrogate is not None:
            code = 0x10000 + ((self.high_surrogate - 0xD800) << 10) + (value - 0xDC00)
            self.high_surrogate = None
            self.emit(chr(code))
        else:
            self.emit(chr(value))
        self.pending_fallback = self.fallback

    def word(self, name, argument, group_start):
        if group_start and name in SKIPPED_DESTINATIONS:
            self.skip = True
        elif name == "u":
            self.emit_unicode(int(argument))
        elif name == "uc":
            self.fallback = int(argument)
        elif name in ("line", "par"):
            self.emit("\n")
        elif name == "tab":
            self.emit("\t")
        elif name == "cell" and not self.skip:
            self.cells.append("".join(self.cell))
            self.cell = []
        elif name == "row" and not self.skip:
            if self.cell:
                raise ValueError("text after the last cell of a row")
            self.rows.append(self.cells)
            self.cells = []

    def read(self):
        if not self.text.startswith("{\\rtf1"):
            raise ValueError("not RTF")
        stack = []
        i, group_start = 0, False
        while i < len(self.text):
            char = self.text[i]
            if char == "{":
                stack.append((self.skip, self.fallback))
                i, group_start = i + 1, True
                continue
            if char == "}":
                if not stack:
                    raise ValueError("unbalanced group")
                self.skip, self.fallback = stack.pop()
                i += 1
                if not stack and i != len(self.text):
                    raise ValueError("text after the document")
            elif char in "\r\n":
                i += 1
            elif char == "\\":
                following = self.text[i + 1]
                if following in "\\{}":
                    self.emit(following)
                    i += 2
                elif following == "'":
                    self.emit(bytes([int(self.text[i + 2:i + 4], 16)]).decode("cp1252"))
                    i += 4
                elif following == "*":
                    self.skip = True
                    i += 2
                else:
                    match = CONTROL.match(self.text, i)
                    if not match:
                        raise ValueError("bad control at %d" % i)
                    self.word(match.group(1), match.group(2), group_start)
                    i = match.end()
            else:
                if ord(char) > 127:
                    raise ValueError("8-bit character in RTF text")
                self.emit(char)
                i += 1
            group_start = False
        if stack:
            raise ValueError("unclosed group")
        return self.rows


def read_rtf(path):
    with open(path, "rb") as f:
        return RtfReader(f.read().decode("ascii")).read()


READERS = {"xml": read_xml, "html": read_html, "csv": read_csv, "txt": read_txt, "rtf": read_rtf}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    try:
        rows = READERS[kind](path)
    except Exception as error:  # every parser failure means the document is unreadable
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1
    for row in rows:
        print(",".join(cell.encode("utf-8").hex() for cell in row))
    return 0


if __name__ == "__main__":
    sys.exit(main())
