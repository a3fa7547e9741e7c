#!/usr/bin/env python3
"""Measures a set of made signals with quelmar-analyze, `sox stats` and
`ffmpeg -af astats` and prints the left channel's figures side by side as a Markdown
table: sample peak, plain RMS, the highest windowed RMS, and clips (the analyzer's
clip count beside the others' count of samples at the peak level, which is what they
offer). Run after `make analyzer`; tools/setup.sh --peers installs sox and ffmpeg.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ANALYZER = os.environ.get("QUELMAR_ANALYZER", os.path.join(ROOT, "build", "bin", "quelmar-analyze"))

# Ten seconds each, stereo 16-bit 44.1 kHz, written by sox without dither so that
# silence stays silent and full scale stays full scale.
SIGNALS = [
    ("sine 997 Hz at -6 dBFS", ["synth", "10", "sine", "997", "vol", "0.5"]),
    ("square 100 Hz, full scale", ["synth", "10", "square", "100"]),
    ("pink noise, peak at -12 dBFS", ["synth", "10", "pinknoise", "gain", "-n", "-12"]),
    ("sine at +6 dB, clipped to 16 bits", ["synth", "10", "sine", "997", "gain", "6"]),
    ("silence", ["trim", "0", "10"]),
]


def ours(path):
    out = subprocess.run([ANALYZER, "-q", "--json", "-", path], check=True, capture_output=True,
                         text=True).stdout
    left = json.loads(out)["files"][0]["channels"][0]
    return {"peak": left["sample_peak_db"], "rms": left["rms_overall_db"],
            "rms_max": left["rms_max_db"], "clips": left["clips"]}


def sox_stats(path):
    err = subprocess.run(["sox", path, "-n", "stats"], check=True, capture_output=True,
                         text=True).stderr
    rows = {}
    for line in err.splitlines():
        # "Pk lev dB      -6.02     -6.02     -6.02": Overall, Left, Right.
        m = re.match(r"(\S.*?\S)\s{2,}(\S+)\s+(\S+)\s+(\S+)$", line)
        if m:
            rows[m.group(1)] = m.group(3)
    return {"peak": rows["Pk lev dB"], "rms": rows["RMS lev dB"], "rms_max": rows["RMS Pk dB"],
            "clips": rows["Pk count"]}


def ffmpeg_astats(path):
    err = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", path, "-af", "astats",
                          "-f", "null", "-"], check=True, capture_output=True, text=True).stderr
    channel = None
    found = {}
    for line in err.splitlines():
        m = re.search(r"\] Channel: (\d+)", line)
        if m:
            channel = int(m.group(1))
        m = re.search(r"\] ([A-Za-z ]+): (\S+)$", line)
        if m and channel == 1 and m.group(1) not in found:
            found[m.group(1)] = m.group(2)
    return {"peak": found["Peak level dB"], "rms": found["RMS level dB"],
            "rms_max": found["RMS peak dB"], "clips": found["Peak count"]}


def cell(value):
    """Numbers to two decimals (a rounded zero without its sign); sox's own abbreviations
    such as "2.18k" and "-inf" as they are."""
    try:
        number = float(value)
    except (TypeError, ValueError):
        return str(value)
    if isinstance(value, int) or (isinstance(value, str) and value.isdigit()):
        return str(value)
    if number != number or number in (float("inf"), float("-inf")):
        return str(value)
    text = "%.2f" % number
    return "0.00" if text == "-0.00" else text


def main():
    if not os.access(ANALYZER, os.X_OK):
        print("no %s: build it with make analyzer" % ANALYZER, file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        print("| Signal (left channel) | Sample peak dB: ours / sox / ffmpeg | RMS dB: ours / sox / ffmpeg "
              "| Highest windowed RMS dB: ours / sox / ffmpeg | Clips (ours) / samples at peak: sox / ffmpeg |")
        print("|---|---|---|---|---|")
        for i, (name, effect) in enumerate(SIGNALS):
            path = os.path.join(work, "signal%d.wav" % i)
            subprocess.run(["sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", path] + effect,
                           check=True, capture_output=True)
            figures = [ours(path), sox_stats(path), ffmpeg_astats(path)]
            print("| %s | %s |" % (name, " | ".join(
                " / ".join(cell(f[key]) for f in figures) for key in ("peak", "rms", "rms_max", "clips"))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
