#!/usr/bin/env python3
"""Checks the pages a run saved for diagnosis against what the run should have left.

usage: check_diagnostics.py FOLDER [--expect STEP PAGE COUNT]... [--secret TEXT]... [--echoed]

With no --expect, nothing may have been saved. Otherwise the folder holds exactly COUNT pairs
of each STEP: a .html whose body is the simulator's PAGE (its data-portal-sim-page marker) and
a .png that decodes to the size the page gave for its viewport (data-viewport). No file holds a
--secret, raw or HTML-escaped. With --echoed, each page showed the login back (the simulator's
echo_login), so each .html must hold that echo blanked out.
"""
import argparse
import collections
import html
import os
import re
import struct
import sys
import zlib

NAME = re.compile(r"^(\d{8}-\d{6})-([a-z]+)(-\d+)?\.(html|png)$")
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}  # PNG colour type: samples per pixel


def png_size(data):
    """Width and height of a PNG that decodes whole: signature, chunk CRCs, inflated data."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at, header, idat = 8, None, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise ValueError("no IHDR")
    width, height, depth, colour, _, _, interlace = header
    pixels = zlib.decompress(idat)
    if interlace == 0:
        row = 1 + (width * CHANNELS[colour] * depth + 7) // 8
        if len(pixels) != height * row:
            raise ValueError(f"{len(pixels)} bytes of pixels for {width}x{height}")
    return width, height


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--expect", nargs=3, action="append", default=[],
                        metavar=("STEP", "PAGE", "COUNT"))
    parser.add_argument("--secret", action="append", default=[])
    parser.add_argument("--echoed", action="store_true")
    args = parser.parse_args()

    names = sorted(os.listdir(args.folder)) if os.path.isdir(args.folder) else []
    if not args.expect:
        return f"saved although nothing should be: {names}" if names else None

    stems = collections.defaultdict(set)
    for name in names:
        match = NAME.match(name)
        if not match:
            return f"a file the program should not have left: {name}"
        stems[name.rsplit(".", 1)[0]].add(match.group(4))
    pages = {step: page for step, page, _ in args.expect}
    counts = collections.Counter()
    for stem, extensions in stems.items():
        if extensions != {"html", "png"}:
            return f"half a pair: {stem} {sorted(extensions)}"
        step = NAME.match(stem + ".html").group(2)
        if step not in pages:
            return f"a {step} pair was saved: {stem}"
        counts[step] += 1
        page = pages[step]
        source = open(os.path.join(args.folder, stem + ".html"), encoding="utf-8").read()
        if f'data-portal-sim-page="{page}"' not in source:
            return f"{stem}.html is not the simulator's {page} page"
        viewport = re.search(r'data-viewport="(\d+)x(\d+)"', source)
        if not viewport:
            return f"{stem}.html does not give its viewport"
        try:
            size = png_size(open(os.path.join(args.folder, stem + ".png"), "rb").read())
        except (ValueError, KeyError, zlib.error, struct.error) as error:
            return f"{stem}.png does not decode: {error}"
        if size != (int(viewport.group(1)), int(viewport.group(2))):
            return f"{stem}.png is {size[0]}x{size[1]}, the page {viewport.group(0)}"
        if args.echoed and "<!-- ******** ******** ******** -->" not in source:
            return f"{stem}.html does not show the login's echo blanked out"
    wanted = {step: int(count) for step, _, count in args.expect}
    if dict(counts) != wanted:
        return f"saved pairs by step {dict(counts)}, expected {wanted}"

    for name in names:
        data = open(os.path.join(args.folder, name), "rb").read()
        for secret in args.secret:
            for form in {secret, html.escape(secret, quote=True)}:
                if form.encode() in data:
                    return f"{name} holds a secret typed in the run"
    return None


if __name__ == "__main__":
    problem = main()
    if problem:
        print(problem, file=sys.stderr)
        sys.exit(1)
    print("diagnostics as expected")
