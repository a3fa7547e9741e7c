#!/usr/bin/env python3
"""The analyzer's per-window levels are the DLL's: the same WAV files played through
the real DLL in the reference host (--fast, a reading every 1.024 s) and measured by
quelmar-analyze (--csv). At 32 kHz a reading falls on a window's end, so each reading's
item texts must be the CSV row of that window, written as the plug-in writes them.
Once with the plug-in's defaults, once with the settings of a state: the DLL loads it
and saves it again, and the analyzer reads what the DLL saved."""
import argparse
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 32000
READING_FRAMES = 32768  # --interval 1024 at 32 kHz
READINGS = 8

REPORT = re.compile(
    r" *([0-9]+\.[0-9]{2}) s  Peak \[dB\] L: (-?[0-9]+\.[0-9])  R: (-?[0-9]+\.[0-9])   "
    r"RMS \[dB\] L: (-?[0-9]+\.[0-9])  R: (-?[0-9]+\.[0-9])$")


def write_wav(path, channels, width, levels):
    """Sines whose level steps every 0.4 s through levels (dBFS per channel), so the
    smoothing rises and falls between readings."""
    frames = READINGS * READING_FRAMES + 1000
    top = (1 << (8 * width - 1)) - 1
    data = bytearray()
    for i in range(frames):
        step = levels[(i // 12800) % len(levels)]
        for c in range(channels):
            x = 10 ** (step[c] / 20) * math.sin(2 * math.pi * (997 if c == 0 else 441) * i / RATE)
            data += int(round(x * top)).to_bytes(width, "little", signed=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


def write_state(path, window, clip_run, peak_rise, peak_fall, rms_rise, rms_fall):
    """The eleven chunks of a state as the reference host saves them: each its byte
    count (32 bits, little-endian) and its bytes."""
    chunks = [struct.pack("<4d", 0.0, -6.0, -12.0, -48.0)]
    chunks += [struct.pack("<i", v) for v in (0, 2, 0, 0)]
    chunks += [struct.pack("<d", window), struct.pack("<i", clip_run)]
    chunks += [struct.pack("<d", v) for v in (peak_rise, peak_fall, rms_rise, rms_fall)]
    with open(path, "wb") as f:
        for c in chunks:
            f.write(struct.pack("<I", len(c)) + c)


def item_text(level):
    # The plug-in's rounding: anything from -0.05 up to zero reads "0.0".
    if -0.05 < level <= 0.0:
        level = 0.0
    return "%.1f" % level


def compare(args, work, wav, state):
    # The analyzer reads the state the DLL saves back, not the one written here.
    extra = ["--load-state", state, "--save-state", "saved.state"] if state else []
    host = subprocess.run(
        [args.wine_run, args.refhost, "--dll", args.dll, "--wav", wav, "--fast",
         "--interval", "1024", "--block", "512"] + extra,
        cwd=work, capture_output=True, text=True, timeout=240)
    if host.returncode != 0:
        return ["refhost failed (%d): %s" % (host.returncode, host.stderr)]
    readings = [m.groups() for m in map(REPORT.match, host.stdout.splitlines()) if m]
    extra = ["--state", os.path.join(work, "saved.state")] if state else []
    ours = subprocess.run([args.analyzer, "--csv", "-"] + extra + [os.path.join(work, wav)],
                          capture_output=True, text=True, timeout=60)
    if ours.returncode != 0:
        return ["quelmar-analyze failed (%d): %s" % (ours.returncode, ours.stderr)]
    lines = ours.stdout.splitlines()
    rows = [[float(x) for x in line.split(",")] for line in lines[1:]]
    window = round(rows[0][0] * RATE)

    failures = []
    # The last reading comes after the host has made the file up to a whole block.
    if len(readings) != READINGS + 1:
        failures.append("%s: %d readings, not %d:\n%s" % (wav, len(readings), READINGS + 1, host.stdout))
    for k, reading in enumerate(readings[:READINGS], start=1):
        row = rows[k * READING_FRAMES // window - 1]
        if abs(row[0] - k * READING_FRAMES / RATE) > 1e-9:
            failures.append("%s: row %s is not at reading %d" % (wav, row, k))
        expected = tuple(item_text(v) for v in (row[1], row[2], row[3], row[4]))
        if tuple(reading[1:]) != expected:
            failures.append("%s at %s s: DLL reads %s, analyzer %s" % (wav, reading[0], reading[1:], expected))
    print("%s%s: %d readings compared, window %d samples" %
          (wav, " with " + state if state else "", min(len(readings), READINGS), window))
    return failures


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--wine-run", required=True)
    p.add_argument("--refhost", required=True)
    p.add_argument("--dll", required=True)
    p.add_argument("--analyzer", required=True)
    args = p.parse_args()
    for name in ("wine_run", "refhost", "dll", "analyzer"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.access(args.analyzer, os.X_OK):
        print("no %s: build it first with make analyzer" % args.analyzer)
        return 1
    with tempfile.TemporaryDirectory() as work:
        write_wav(os.path.join(work, "steps16.wav"), 2, 2,
                  [(-20, -12), (-3, -40), (-30, -9), (-6, -6), (-50, -1)])
        write_wav(os.path.join(work, "mono24.wav"), 1, 3, [(-1,), (-24,), (-10,)])
        write_state(os.path.join(work, "session.state"), 0.016, 5, 0.3, 0.7, 0.5, 0.8)
        failures = []
        failures += compare(args, work, "steps16.wav", None)
        failures += compare(args, work, "mono24.wav", None)
        failures += compare(args, work, "steps16.wav", "session.state")
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
