#!/usr/bin/env python3
"""Whether a window's picture and an F12 PNG both show a native frame exactly.

    same_picture.py FRAME.png F12.png WINDOW.png

The F12 PNG must hold the frame's pixels exactly; the window (320x200 shown at 960x720, 4:3)
must show each frame pixel on the window pixel at its centre."""
import subprocess
import sys


def rgb(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    width, height = (int(v) for v in size.split())
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return width, height, data


def pixel(image, x, y):
    width, _, data = image
    i = 3 * (y * width + x)
    return data[i:i + 3]


frame, f12, window = (rgb(p) for p in sys.argv[1:4])
ok = True
if frame[:2] != f12[:2] or frame[2] != f12[2]:
    print(f"the F12 PNG ({f12[0]}x{f12[1]}) is not the native frame ({frame[0]}x{frame[1]})")
    ok = False
width, height = frame[:2]
if window[:2] != (960, 720):
    print(f"the window is {window[0]}x{window[1]}, not 960x720")
    sys.exit(1)
wrong = 0
for y in range(height):
    for x in range(width):
        wx = (2 * x + 1) * 960 // (2 * width)
        wy = (2 * y + 1) * 720 // (2 * height)
        if pixel(frame, x, y) != pixel(window, wx, wy):
            wrong += 1
if wrong:
    print(f"the window differs from the native frame at {wrong} of {width * height} pixels")
    ok = False
sys.exit(0 if ok else 1)
