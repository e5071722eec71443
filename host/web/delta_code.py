#!/usr/bin/env python3
"""Codes the modules of the page's data package so that they deflate smaller.

usage: delta_code.py OUT_DIR MODULE...

Each module is written to OUT_DIR under its own name, coded in two ways:
- a run of at least MinCopyBytes that a module given before it holds too (an instrument two
  tunes share) is left out and named instead: deflate looks back 32 KiB only, and the
  modules lie more than that apart in the package;
- the bytes left are coded as their differences: a module's samples are waves, whose
  neighbouring bytes differ little, and as differences they deflate about an eighth smaller.

A coded module is: a little-endian u32 count of copies; for each, in the order of the
module's bytes, u32 where it goes in the module, u32 its length, u32 where it comes from in
the other module, u16 the length of that module's name and the name (UTF-8); then the
differences. The page's data_codes.js turns them back into the data set's own bytes before the
program starts, so the program reads what the data set has; each coded module is decoded here
too and must give its bytes back, or nothing is written.
"""
import os
import struct
import sys

# Shorter runs are left to deflate itself; no two tunes share a run this long by chance.
MinCopyBytes = 4096
# Runs are found from the earlier modules' blocks of this size at this step: every run of
# MinCopyBytes holds a whole one.
BlockBytes = 256


def differences(data):
    coded = bytearray(len(data))
    previous = 0
    for i, byte in enumerate(data):
        coded[i] = (byte - previous) & 0xFF
        previous = byte
    return coded


def sums(coded):
    data = bytearray(len(coded))
    previous = 0
    for i, byte in enumerate(coded):
        previous = (previous + byte) & 0xFF
        data[i] = previous
    return data


def find_copies(data, earlier):
    """(at, length, name, source offset) of the long runs of data that an earlier module holds."""
    index = {}
    for name, source in earlier:
        for p in range(0, len(source) - BlockBytes + 1, BlockBytes):
            index.setdefault(bytes(source[p:p + BlockBytes]), (name, p))
    sources = dict(earlier)
    copies = []
    i = 0
    while i + BlockBytes <= len(data):
        hit = index.get(bytes(data[i:i + BlockBytes]))
        if hit is None:
            i += 1
            continue
        name, p = hit
        source = sources[name]
        start, from_ = i, p
        floor = copies[-1][0] + copies[-1][1] if copies else 0
        while start > floor and from_ > 0 and data[start - 1] == source[from_ - 1]:
            start -= 1
            from_ -= 1
        end, to = i + BlockBytes, p + BlockBytes
        while end < len(data) and to < len(source) and data[end] == source[to]:
            end += 1
            to += 1
        if end - start >= MinCopyBytes:
            copies.append((start, end - start, name, from_))
            i = end
        else:
            i += 1
    return copies


def encode(data, copies):
    header = struct.pack("<I", len(copies))
    rest = bytearray()
    at = 0
    for start, length, name, from_ in copies:
        encoded = name.encode("utf-8")
        header += struct.pack("<IIIH", start, length, from_, len(encoded)) + encoded
        rest += data[at:start]
        at = start + length
    rest += data[at:]
    return header + differences(rest)


def decode(coded, decoded):
    (count,) = struct.unpack_from("<I", coded, 0)
    p = 4
    copies = []
    for _ in range(count):
        start, length, from_, name_length = struct.unpack_from("<IIIH", coded, p)
        p += 14
        name = coded[p:p + name_length].decode("utf-8")
        p += name_length
        copies.append((start, length, name, from_))
    rest = sums(coded[p:])
    data = bytearray()
    r = 0
    for start, length, name, from_ in copies:
        n = start - len(data)
        data += rest[r:r + n]
        r += n
        data += decoded[name][from_:from_ + length]
    data += rest[r:]
    return bytes(data)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: delta_code.py OUT_DIR MODULE...")
    out_dir, modules = sys.argv[1], sys.argv[2:]
    os.makedirs(out_dir, exist_ok=True)
    earlier = []
    decoded = {}
    for path in modules:
        name = os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        coded = encode(data, find_copies(data, earlier))
        if decode(coded, decoded) != data:
            sys.exit(f"delta_code.py: {path} does not decode to its own bytes")
        target = os.path.join(out_dir, name)
        partial = target + ".partial"
        with open(partial, "wb") as f:
            f.write(coded)
        os.replace(partial, target)
        earlier.append((name, data))
        decoded[name] = data


if __name__ == "__main__":
    main()
