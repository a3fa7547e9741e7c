#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: make_corpus.py DIR writes DIR/<fuzzer>/<seed>.

Each seed is a small, readable case in the byte layout the fuzzers read (see the
comment at the top of each Fuzz*.cpp and ByteReader.h): saved states whole, damaged
and cut short; pin records of every format with clips, silence, aliasing and counts
that disagree; sequences of what a host does. The fuzzers start from these.
"""
import math
import os
import struct
import sys

NAN = float("nan")
INF = float("inf")


def f64(x):
    return struct.pack("<d", x)


def f32(x):
    return struct.pack("<f", x)


def i32(x):
    return struct.pack("<i", x)


def u32(x):
    return struct.pack("<I", x)


def i16(x):
    return struct.pack("<h", x)


# The tagged values of ByteReader: a plain value behind tag 0.
def any_double(x):
    return b"\x00" + f64(x)


def any_int(x):
    return b"\x00" + i32(x)


def any_size(x):
    return b"\x00" + i16(x)


def any_count(x):
    return b"\x00" + i16(x)


SIZE_SPECIAL = {"INT32_MIN": 0xF0, "INT32_MAX": 0xF4, "TOO_LARGE": 0xF5}
DOUBLE_SPECIAL = {"NaN": 0xE0, "+Inf": 0xE2, "-Inf": 0xE3, "-0": 0xE5, "max": 0xE7}


def special_double(name):
    return bytes([DOUBLE_SPECIAL[name]])


def special_size(name):
    return bytes([SIZE_SPECIAL[name]])


# --- fuzz_state ---------------------------------------------------------------

RATES = [44100, 48000, 0, 8000, 96000, 192000, -1, 22050]


def default_coefficient(rate):
    window = 1024.0 / rate if rate > 0 else 0.023
    h = 0.3 / window
    return window, (h - 1.0) / (h + 1.0)


def saved_state(levels=(0.0, -6.0, -12.0, -48.0), meter=0, view=2, peak_style=0,
                rms_style=0, window=None, clip=3, peak_rise=0.0, peak_fall=None,
                rms_rise=None, rms_fall=None, rate=44100):
    w, k = default_coefficient(rate)
    window = w if window is None else window
    peak_fall = k if peak_fall is None else peak_fall
    rms_rise = k if rms_rise is None else rms_rise
    rms_fall = k if rms_fall is None else rms_fall
    return (b"".join(f64(x) for x in levels) + i32(meter) + i32(view) + i32(peak_style) +
            i32(rms_style) + f64(window) + i32(clip) + f64(peak_rise) + f64(peak_fall) +
            f64(rms_rise) + f64(rms_fall))


def state_flags(running=False, range32=False, untouched=False, ragged=False, no_panel=False,
                rate=44100):
    return bytes([int(running) | int(range32) << 1 | int(untouched) << 2 | int(ragged) << 3 |
                  int(no_panel) << 4 | RATES.index(rate) << 5])


def ragged(chunks):
    return b"".join(bytes([len(c)]) + c for c in chunks)


def state_seeds():
    default = saved_state()
    edge = saved_state(levels=(-20.0, -30.0, -40.0, -60.0), window=5.0, clip=0,
                       peak_rise=1.5)
    return {
        "default": state_flags() + default,
        "default_running": state_flags(running=True) + default,
        "limits_crossed": state_flags(running=True) + edge,
        "limits_crossed_no_panel": state_flags(no_panel=True) + edge,
        "not_numbers": state_flags() + saved_state(
            levels=(NAN, NAN, NAN, NAN), meter=-1, view=7, peak_style=3, rms_style=-2,
            window=NAN, clip=-(2 ** 31), peak_rise=NAN, peak_fall=NAN, rms_rise=NAN,
            rms_fall=NAN),
        "infinities_32bit_192k": state_flags(running=True, range32=True, rate=192000) +
            saved_state(levels=(INF, INF, -INF, -INF), window=INF, clip=2 ** 31 - 1,
                        peak_rise=-INF, peak_fall=INF, rms_rise=-0.0, rms_fall=1e-300,
                        rate=192000),
        "levels_reversed_no_rate": state_flags(rate=0) + saved_state(
            levels=(-196.0, -60.0, 0.0, 48.0), window=0.002, clip=100, peak_rise=1.0,
            rate=0),
        "cut_short": state_flags(running=True) + edge[:50],
        "flags_only": state_flags(running=True),
        "host_leaves_buffers": state_flags(running=True, untouched=True) + edge,
        "ragged_chunks": state_flags(running=True, ragged=True) + ragged(
            [edge[:32], b"\x01", b"\x02\x00\x00\x00\x09", b"", edge[:47], f64(0.5),
             i32(50) + b"\xff" * 4]),
    }


# --- fuzz_process -------------------------------------------------------------

FORMATS = {0x02: 0, 0x40: 1, 0x20: 2, 0x04: 3, 0x08: 4, 0x10: 5}
PACK = {0x02: "<d", 0x40: "<d", 0x20: "<f", 0x04: "<i", 0x08: "<h", 0x10: "<B"}


def width(fmt):
    for bits, w in ((0x42, 8), (0x24, 4), (0x08, 2), (0x10, 1)):
        if fmt & bits:
            return w
    return 0


def first_format(fmt):
    for bit in (0x02, 0x40, 0x20, 0x04, 0x08, 0x10):
        if fmt & bit:
            return bit
    return None


def channel(fmt, samples, out_count=None, in_null=False, no_out=False, out_null=False,
            alias=0):
    """One channel of a PinBlock: format, counts, then the input's samples."""
    count = len(samples) if isinstance(samples, list) else samples
    out_count = count if out_count is None else out_count
    pick = FORMATS.get(fmt, 6)
    mode = pick | int(in_null) << 3 | int(no_out) << 4 | int(out_null) << 5 | alias << 6
    data = bytes([mode]) + (u32(fmt) if pick == 6 else b"") + any_count(count) + \
        any_count(out_count)
    if alias != 3 and not in_null and isinstance(samples, list) and first_format(fmt):
        data += b"".join(struct.pack(PACK[first_format(fmt)], s) for s in samples)
    return data


def block(left, right, null_inputs=False, null_outputs=False, shared=False):
    layout = int(null_inputs) | int(null_outputs) << 1 | int(shared) << 2
    return bytes([layout]) + left + right


def process_header(blocks, block_length, capacity, clip=3, range32=False, rate=44100):
    flags = int(range32) | RATES.index(rate) << 1 | (blocks - 1) << 4
    return bytes([flags]) + block_length + capacity + any_int(clip)


def process_seeds():
    full = 32768.0
    two_clips = [full] * 6 + [0.0]
    none_run_two = [full, full, 0.0, full, full]
    ramp = list(range(-8, 8))
    return {
        "clips_float64": process_header(1, any_size(7), any_size(7)) +
            block(channel(0x02, two_clips), channel(0x02, none_run_two + [0.0, 0.0])),
        "run_across_blocks": process_header(2, any_size(4), any_size(4)) +
            block(channel(0x20, [0.0, 0.0, full, full]), channel(0x20, [-full] * 4)) +
            block(channel(0x20, [full, 0.0, 0.0, 0.0]), channel(0x20, [-full] * 4)),
        "every_format": process_header(5, any_size(16), any_size(16)) +
            block(channel(0x40, [float(x) for x in ramp]), channel(0x04, ramp)) +
            block(channel(0x08, [32767] * 16), channel(0x10, [255] * 16)) +
            block(channel(0x42, [full] * 16), channel(0x24, [full] * 16)) +
            block(channel(0x1C, [-32768] * 16), channel(0x00, 16)) +
            block(channel(0x80000000, 16), channel(0x01, 16)),
        "int32_range_clips": process_header(1, any_size(8), any_size(8), clip=1,
                                            range32=True, rate=192000) +
            block(channel(0x04, [2 ** 31 - 1, 2147483392, 2147483391, -(2 ** 31)] * 2),
                  channel(0x20, [2147483648.0] * 8)),
        "silent_inputs": process_header(2, any_size(32), any_size(32)) +
            block(channel(0x02, 32, in_null=True), channel(0x08, 32, in_null=True, out_count=40)) +
            block(channel(0x02, 32, in_null=True, out_null=True), channel(0x10, 32, in_null=True, no_out=True)),
        "outputs_are_inputs": process_header(2, any_size(8), any_size(8)) +
            block(channel(0x02, [full] * 8, alias=1), channel(0x20, [full] * 8, alias=2, out_count=4)) +
            block(channel(0x08, [1, 2, 3, 4, 5, 6, 7, 8], alias=2, out_count=100),
                  channel(0x02, 8), shared=True),
        "counts_disagree": process_header(3, any_size(64), any_size(16)) +
            block(channel(0x02, [full] * 40, out_count=3), channel(0x20, [0.5] * 5, out_count=-1)) +
            block(channel(0x02, -5), channel(0x08, [7] * 3, out_count=20)) +
            block(channel(0x10, [200] * 16, alias=3), channel(0x10, [255] * 20)),
        "no_buffer_and_huge_lengths": process_header(2, special_size("INT32_MAX"),
                                                     special_size("TOO_LARGE")) +
            block(channel(0x02, [full] * 4), channel(0x02, [full] * 4)) +
            block(channel(0x02, [1.0]), channel(0x02, [1.0]), null_inputs=True),
        "negative_lengths_no_rate": process_header(2, special_size("INT32_MIN"), any_size(-3),
                                                   rate=0) +
            block(channel(0x02, [full] * 4), channel(0x02, [full] * 4), null_outputs=True) +
            block(channel(0x02, [NAN, INF, -INF, 1e308]), channel(0x02, [1e-320] * 2)),
    }


# --- fuzz_sequence ------------------------------------------------------------

STEPS = ["save", "start", "stop", "process", "window", "peak_rise", "peak_fall", "rms_rise",
         "rms_fall", "clip_count", "load", "save_and_load", "reset_clips",
         "sample_rate", "block_length", "host_answers", "format_notice"]


def step(name, *args):
    return bytes([STEPS.index(name)]) + b"".join(args)


SEQUENCE_RATES = [44100, 48000, 0, 8000, 32000, 11025, -1, 22050]


def sequence_header(block_length, capacity, range32=False, no_panel=False, rate=44100):
    return bytes([int(range32) | SEQUENCE_RATES.index(rate) << 1 | int(no_panel) << 4]) + \
        any_size(block_length) + any_size(capacity)


def sequence_seeds():
    full = 32768.0
    loud = block(channel(0x02, [full] * 8), channel(0x02, [0.25] * 8))
    quiet = block(channel(0x20, [0.0] * 8), channel(0x08, [3] * 8))
    return {
        "start_process_stop": sequence_header(8, 8) + step("start") + step("process", loud) +
            step("process", quiet) + step("stop") + step("start") + step("process", loud),
        "setters_while_running": sequence_header(8, 8) + step("start") +
            step("window", any_double(5.0)) + step("window", any_double(5.0)) +
            step("window", special_double("NaN")) + step("peak_rise", special_double("+Inf")) +
            step("peak_fall", any_double(-0.5)) + step("rms_rise", special_double("-0")) +
            step("rms_fall", special_double("max")) + step("clip_count", any_int(0)) +
            step("process", loud) + step("clip_count", any_int(250)) + step("process", loud),
        "save_load_damaged": sequence_header(8, 8) + step("start") + step("save") +
            step("save_and_load") + step("load", b"\x00", bytes([50]), b"\xff" * 50) +
            step("load", b"\x01", bytes([92]), saved_state(window=0.5)) +
            step("load", b"\x00", bytes([92]), saved_state(window=0.5, clip=1)) +
            step("process", loud) + step("stop") + step("save_and_load"),
        "clip_resets": sequence_header(4, 4) + step("start") +
            step("process", block(channel(0x02, [0.0, 0.0, full, full]), channel(0x02, [full] * 4))) +
            step("reset_clips") + step("process", block(channel(0x02, [full] * 4), channel(0x02, [full] * 4))) +
            step("stop") + step("reset_clips") + step("process", loud) + step("start") +
            step("process", loud),
        "rates_and_lengths": sequence_header(256, 256, rate=48000) +
            step("sample_rate", b"\x01", i16(32000)) + step("sample_rate", b"\x02", i16(8000)) +
            step("start") + step("window", any_double(2.0)) + step("block_length", b"\x01", any_size(-4)) +
            step("process", loud) + step("block_length", b"\x01", special_size("INT32_MAX")) +
            step("process", loud) + step("host_answers", any_size(0), b"\x02") + step("start") +
            step("process", loud) + step("stop"),
        "format_notices": sequence_header(16, 16, range32=True) + step("start") +
            step("format_notice", b"\x00", u32(0x02), any_size(4)) + step("process", loud) +
            step("format_notice", b"\x01", u32(0x100), special_size("TOO_LARGE")) +
            step("process", loud) + step("format_notice", b"\x02", u32(0x01), any_size(8)) +
            step("format_notice", b"\x00", u32(0x20), any_size(32)) +
            step("format_notice", b"\x01", u32(0x101), any_size(12)) + step("process", quiet),
        "out_of_order": sequence_header(8, 8, no_panel=True, rate=0) + step("process", loud) +
            step("stop") + step("start") + step("start") + step("process", loud) +
            step("save_and_load") + step("stop") + step("stop"),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py DIR")
    for fuzzer, seeds in (("fuzz_state", state_seeds()), ("fuzz_process", process_seeds()),
                          ("fuzz_sequence", sequence_seeds())):
        folder = os.path.join(sys.argv[1], fuzzer)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
