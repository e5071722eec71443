#!/usr/bin/env python3
"""Whether a recording of the sound output heard the music from its first frame.

   same_sound.py WAV RECORDING SECONDS
WAV is the headless run's music, RECORDING what a sound server's monitor heard (raw 16-bit
stereo at the WAV's rate). From the first sound in each, SECONDS of the music must all be in the
recording, in order, each sample within a step or two of conversion; a device that ran dry may
have put silence between them. Says where they part.
"""
import array
import sys
import wave

QUIET = 64  # below this a sample is taken for silence (a sound server's dither, a fade)
TOLERANCE = 2


def first_sound(samples):
    for i, s in enumerate(samples):
        if abs(s) > QUIET:
            return i // 2
    return None


def lost_before(music, heard, start_music, start_heard, rate):
    """Where the recording's first sound lies in the music: what was never heard before it."""
    n = 2 * 64
    at = heard[2 * start_heard: 2 * start_heard + n]
    for f in range(start_music, len(music) // 2 - n):
        if all(abs(music[2 * f + k] - at[k]) <= TOLERANCE for k in range(n)):
            return f"; its first sound is the music's at {(f - start_music) / rate:.3f} s"
    return ""


def main():
    wav_path, recording_path, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    with wave.open(wav_path) as w:
        if (w.getnchannels(), w.getsampwidth()) != (2, 2):
            sys.exit(f"{wav_path}: not 16-bit stereo")
        rate = w.getframerate()
        music = array.array("h", w.readframes(w.getnframes()))
    raw = open(recording_path, "rb").read()
    heard = array.array("h", raw[: len(raw) // 4 * 4])
    start_music, start_heard = first_sound(music), first_sound(heard)
    if start_heard is None:
        sys.exit("the recording is silent")
    frames = int(seconds * rate)
    if len(heard) // 2 - start_heard < frames or len(music) // 2 - start_music < frames:
        sys.exit(f"less than {seconds} s to compare")
    # A device that ran dry (a loaded machine) played silence and then went on where it was:
    # every frame is still heard, in order, and the silence is stepped over.
    gaps = []
    h = start_heard
    for f in range(frames):
        a = music[2 * (start_music + f): 2 * (start_music + f) + 2]
        b = heard[2 * h: 2 * h + 2]
        if any(abs(x - y) > TOLERANCE for x, y in zip(a, b)) and not any(b):
            silent = h
            while silent < len(heard) // 2 and not any(heard[2 * silent: 2 * silent + 2]):
                silent += 1
            gaps.append((f, silent - h))
            h = silent
            b = heard[2 * h: 2 * h + 2]
        if len(b) < 2 or any(abs(x - y) > TOLERANCE for x, y in zip(a, b)):
            print(f"the recording parts from the music {f / rate:.4f} s after its first sound "
                  f"(samples {list(a)} in the music, {list(b)} heard){lost_before(music, heard, start_music, start_heard, rate)}")
            sys.exit(1)
        h += 1
    said = "".join(f", {n / rate * 1000:.0f} ms of silence at {f / rate:.3f} s" for f, n in gaps)
    print(f"{seconds} s heard as the music from its first frame{said}")


if __name__ == "__main__":
    main()
