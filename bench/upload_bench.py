#!/usr/bin/env python3
"""The upload benchmark: how image_push's upload compares with the line.

    bench/upload_bench.py [--build DIR] [--runs N]

Builds the native kit (unless --no-build), generates memory images, and
uploads them with image_push into a sink on a pseudo-terminal
(bench/pty_sink.cpp) that checks every byte against the frames expected:

  (a) a 4 MiB image into a sink that reads as fast as it can, against cat
      writing the same frame bytes into the same kind of sink: the ratio of
      the times (the median of --runs each), from the start of the program
      to the last byte; target at most 2.5, a guard against regressions.
      image_push reads the image text twice, once to count and once to
      send, and parses it; cat only copies frame bytes. No user meets this
      speed: at 500000 baud the line is the limit, which (b) measures.
      For scale, dd writing the same bytes 1011 at a time, one frame a
      write as image_push must: on a pseudo-terminal each write has a cost
      of its own, whatever its size.
  (b) a 1 MiB image into a sink that reads at the line's rate, 500000 baud
      8E2 (12 bits a byte, 41,667 bytes/s): the time from the start of the
      program to the end of the last byte on the line, over the ideal line
      time of the frame bytes; target at most 1.01.
  (c) image_push's peak resident memory with the 1 MiB and the 64 MiB image
      (fast sink); target within 256 KiB of each other.

Prints one line a figure against its target; exits 1 when a target is
missed or a byte was wrong. Takes about a minute, (b) most of it.
"""

import argparse
import array
import collections
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MiB = 1 << 20
LINE_RATE = 500000 / 12  # bytes a second: a start bit, 8 data bits, parity, two stop bits
START_ADDR = 0xF0000000
ADDR = 0x10  # resistor_addr 0x0
FAST_SINK_TARGET = 2.5  # (a): image_push over cat, at most


def make_image(workdir, size):
    """Writes a memory image of `size` bytes and the frames image_push must
    send for it (upload frames and the start frame); returns both paths."""
    data = os.urandom(size)
    text_path = os.path.join(workdir, f"image-{size}.mem")
    with open(text_path, "w") as text:
        text.write("@%08x\n" % START_ADDR)
        text.write(data.hex("\n", 4))  # one word a line: 9 bytes of text for 4 of image
        text.write("\n")
    # The words go out least significant byte first: each group of four reversed.
    words = array.array("I", data)
    if sys.byteorder == "little":
        words.byteswap()
    image = words.tobytes()
    frames_path = os.path.join(workdir, f"frames-{size}.bin")
    pad = struct.pack("<I", 0xABCDABCD)
    with open(frames_path, "wb") as frames:
        for at in range(0, size, 1000):
            chunk = image[at:at + 1000]
            frames.write(struct.pack(">BBBBIH", 0x55, 0xAA, ADDR, 0xB9, (START_ADDR + at) % 2**32, len(chunk)))
            frames.write(chunk + pad * ((1000 - len(chunk)) // 4) + b"\0")
        start = struct.pack(">BBBBI", 0x55, 0xAA, ADDR, 0xBA, START_ADDR)
        frames.write(start + bytes([sum(start[2:]) % 256]))
    return text_path, frames_path


def peak_resident_kib(pid):
    """A running process's peak resident memory (the kernel's high-water
    mark for it; the usage of a child that wait4 reports counts its parent's
    size before the exec as well)."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


Run = collections.namedtuple("Run", "first last peak_kib")


def upload(sink, writer, frames_path, rate=None):
    """Runs `writer` (a function of the port that gives a command and its
    standard output) into a new sink; returns the seconds from the start of
    the command to the sink's first and last byte, and the command's peak
    resident memory in KiB while it ran on (None for one that had ended)."""
    command = [sink, "--expect", frames_path] + (["--rate", str(rate)] if rate else [])
    with subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True) as sink_proc:
        port = sink_proc.stdout.readline().strip()
        args, stdout = writer(port)
        started = time.monotonic()
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL)
        if stdout is not subprocess.DEVNULL:
            stdout.close()
        result = sink_proc.stdout.readline()
        # image_push runs on in its display loop; cat has ended.
        peak = peak_resident_kib(proc.pid) if proc.poll() is None else None
        sink_proc.stdin.close()  # the line goes: image_push ends by itself
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    found = re.match(r"received (\d+) of (\d+) bytes, the first at ([\d.]+), the last at ([\d.]+), (.*)", result)
    if not found or found.group(1) != found.group(2) or found.group(5) != "same":
        raise SystemExit(f"the sink did not get the frames expected: {result.strip() or 'no result'}")
    return Run(float(found.group(3)) - started, float(found.group(4)) - started, peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build/native"), help="the native build folder")
    parser.add_argument("--no-build", action="store_true", help="use the build as it is")
    parser.add_argument("--runs", type=int, default=9, help="runs of each writer for (a) (default 9)")
    options = parser.parse_args()

    if not options.no_build:
        subprocess.run(["cmake", "--preset", "native"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "native", "--target", "image_push", "pty_sink"],
                       cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    image_push = os.path.join(options.build, "tools", "image_push")
    sink = os.path.join(options.build, "bench", "pty_sink")

    workdir = tempfile.mkdtemp(prefix="kit-bench-")
    missed = 0

    def report(line, value, target):
        nonlocal missed
        ok = value <= target
        missed += not ok
        print(f"{line}{'' if ok else '   MISSED'}")
        sys.stdout.flush()

    try:
        images = {size: make_image(workdir, size) for size in (MiB, 4 * MiB, 64 * MiB)}

        def pushing(size):
            text_path = images[size][0]
            return lambda port: ([image_push, port, "0x0", "0x%x" % START_ADDR, text_path], subprocess.DEVNULL)

        def writing(*command):
            frames_path = images[4 * MiB][1]
            return lambda port: ([arg.format(frames=frames_path, port=port) for arg in command],
                                 open(port, "wb") if command[0] == "cat" else subprocess.DEVNULL)

        # The writers take turns, so that what else the machine does falls on all alike.
        writers = {
            "image_push": pushing(4 * MiB),
            "cat": writing("cat", "{frames}"),
            "dd": writing("dd", "if={frames}", "of={port}", "bs=1011", "status=none"),
        }
        runs = {name: [] for name in writers}
        for _ in range(options.runs):
            for name, writer in writers.items():
                runs[name].append(upload(sink, writer, images[4 * MiB][1]))
        last = {name: statistics.median(run.last for run in runs[name]) for name in runs}
        ratio = last["image_push"] / last["cat"]
        report(f"(a) 4 MiB image, fast sink: image_push {last['image_push']:.3f} s, cat {last['cat']:.3f} s "
               f"(medians of {options.runs}): ratio {ratio:.2f}, target at most {FAST_SINK_TARGET}", ratio,
               FAST_SINK_TARGET)
        first = statistics.median(run.first for run in runs["image_push"])
        print(f"    for scale: image_push's first frame after {first:.3f} s (start and counting pass); "
              f"dd writing the same bytes 1011 a write {last['dd']:.3f} s, ratio {last['dd'] / last['cat']:.2f}")

        frames_1 = images[MiB][1]
        line_bytes = os.path.getsize(frames_1)
        wall = upload(sink, pushing(MiB), frames_1, rate=LINE_RATE).last
        ideal = line_bytes / LINE_RATE
        report(f"(b) 1 MiB image at 500000 baud 8E2: {wall:.2f} s over the ideal {ideal:.2f} s of "
               f"{line_bytes} frame bytes: {wall / ideal:.4f}, target at most 1.01", wall / ideal, 1.01)

        rss = {size: upload(sink, pushing(size), images[size][1]).peak_kib for size in (MiB, 64 * MiB)}
        apart = abs(rss[64 * MiB] - rss[MiB])
        report(f"(c) peak resident memory: 1 MiB image {rss[MiB]} KiB, 64 MiB image {rss[64 * MiB]} KiB: "
               f"{apart} KiB apart, target within 256 KiB", apart, 256)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
