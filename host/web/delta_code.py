#!/usr/bin/env python3
"""Codes a file of the page's data package as the differences of its bytes.

usage: delta_code.py IN OUT

A module's samples are waves, whose neighbouring bytes differ little: as differences they
deflate about an eighth smaller. The page's data_codes.js turns them back into the file's own
bytes before the program starts, so the program reads what the data set has.
"""
import os
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: delta_code.py IN OUT")
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = f.read()
    coded = bytearray(len(data))
    previous = 0
    for i, byte in enumerate(data):
        coded[i] = (byte - previous) & 0xFF
        previous = byte
    partial = target + ".partial"
    with open(partial, "wb") as f:
        f.write(coded)
    os.replace(partial, target)


if __name__ == "__main__":
    main()
