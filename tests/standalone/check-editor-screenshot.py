#!/usr/bin/env python3
"""Checks a screenshot of the standalone window for the editor's own colours.

The editor paints fixed palette colours: the window background, the footer
card along its bottom edge and the spectrum's plot area. We find the footer
and check the editor's size and the colours of its regions relative to it.
Usage: check-editor-screenshot.py IMAGE.ppm"""
import sys

BACKGROUND = (0x0A, 0x0A, 0x0C)
CARD = (0x1C, 0x1C, 0x1F)
PANEL = (0x13, 0x13, 0x16)
EDITOR_W, EDITOR_H = 1040, 608


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "expects an 8-bit binary PPM"
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return w, h, lambda x, y: tuple(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3])


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    w, h, pixel = read_ppm(sys.argv[1])

    def widest_card_run(y):
        run_start, best = None, (0, 0)
        for x in range(w + 1):
            inside = x < w and pixel(x, y) == CARD
            if inside and run_start is None:
                run_start = x
            elif not inside and run_start is not None:
                best = max(best, (x - run_start, run_start))
                run_start = None
        return best

    # The footer is the band of long card-coloured rows at the bottom; its
    # top row holds no text and no resize corner, so it spans the editor.
    def card_pixels(y):
        return sum(1 for x in range(w) if pixel(x, y) == CARD)

    footer_top = None
    for y in range(h - 1, -1, -1):
        if card_pixels(y) >= EDITOR_W * (0.5 if footer_top is not None else 0.9):
            footer_top = y
        elif footer_top is not None:
            break
    if footer_top is None:
        fail("no footer card row found")

    width, left = widest_card_run(footer_top)
    if width != EDITOR_W:
        fail(f"the editor is {width} px wide, expected {EDITOR_W}")
    top = footer_top + 28 - EDITOR_H
    if top < 0:
        fail("the editor does not fit in the window")

    checks = [
        ("window background", left + 12, top + 300, BACKGROUND),
        ("footer card", left + 520, top + EDITOR_H - 14, CARD),
        ("spectrum plot area", left + 520, top + 84 + 120, PANEL),
    ]
    for name, x, y, expected in checks:
        actual = pixel(x, y)
        if actual != expected:
            fail(f"{name} at ({x - left}, {y - top}) is {actual}, expected {expected}")

    print(f"PASS: editor {EDITOR_W}x{EDITOR_H} at ({left}, {top}) in a {w}x{h} window")


main()
