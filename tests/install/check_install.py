#!/usr/bin/env python3
"""Checks what `cmake --install` put under a prefix: the kit's programs in
PREFIX/bin and nothing of the tests, fuzzers or benchmark.

    check_install.py PREFIX --programs-file BUILD/kit_programs.txt
        [--suffix .exe] [--also NAME ...] [--also-file FILE ...]
        [--max-size BYTES] [--no-debug] [--handout ZIP] [--windows-text FILE]

--also names further programs expected in bin (the stand-in device),
--also-file files expected at the top of the prefix (the hand-out's text).
--no-debug: no program may carry debug sections (Windows PE files).
--handout: the zip must hold exactly what the prefix holds, byte for byte,
under one top-level folder. --windows-text: that file of the prefix must be
plain text for a Windows user (CRLF line ends, no Markdown, nothing of Linux)
with the sections such a user needs. Prints what is wrong; exits 1 then.
"""

import argparse
import os
import re
import struct
import sys
import zipfile


def pe_section_names(path):
    """The section names of a PE file; long names stand as "/N" (an offset
    into the string table), which only debug sections use here."""
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ":
        raise ValueError("not a PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional = struct.unpack_from("<H12xH", data, pe + 6)
    table = pe + 24 + optional
    return [data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("latin-1") for i in range(sections)]


# What the Windows user's text must not hold: Markdown markup, and the Linux
# side of the kit.
MARKDOWN = {
    "a backtick": r"`",
    "a Markdown heading": r"^#",
    "a table row": r"^\s*\|.*\|\s*$",
    "bold text": r"\*\*",
    "a link": r"\]\(",
    "an HTML comment": r"<!--",
}
LINUX = [r"\blinux\b", r"dialout", r"/dev/", r"\btty[A-Z]", r"pseudo-terminal", r"\bwine\b", r"stand-?in",
         r"/tmp/", r"<\(", r"zcat"]
# The sections it must have, each with what shows it is there: the exit
# statuses as the rows of aligned columns.
SECTIONS = {
    "image_push": [r"^ *image_push COM\d+ "],
    "Memory-image files": [r"\S"],
    "Exit status": [r"^0  +\S", r"^1  +\S", r"^2  +\S"],
}


def windows_text_problems(name, data):
    problems = []
    if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
        problems.append(f"{name} has line ends other than CRLF")
    if not data.endswith(b"\r\n"):
        problems.append(f"{name} does not end with CRLF")
    text = data.decode("utf-8").replace("\r\n", "\n")
    for what, pattern in MARKDOWN.items():
        if re.search(pattern, text, re.M):
            problems.append(f"{name} holds Markdown: {what}")
    for pattern in LINUX:
        found = re.search(pattern, text, re.I)
        if found:
            problems.append(f"{name} speaks of Linux: {found.group(0)!r}")
    if not re.search(r"\bCOM\d+\b", text):
        problems.append(f"{name} names no Windows port (COMn)")
    # A heading is a line underlined with = or - to its length.
    lines = text.split("\n")
    headings = [i for i in range(len(lines) - 1)
                if lines[i].strip() and re.fullmatch(r"=+|-+", lines[i + 1]) and len(lines[i + 1]) == len(lines[i])]
    bodies = {lines[i]: "\n".join(lines[i + 2:end]) for i, end in zip(headings, headings[1:] + [len(lines)])}
    for heading, shows in SECTIONS.items():
        if heading not in bodies:
            problems.append(f"{name} has no section headed {heading!r}")
            continue
        problems += [f"{name}: its {heading!r} section holds nothing like {show!r}"
                     for show in shows if not re.search(show, bodies[heading], re.M)]
    return problems


def installed_files(prefix):
    found = set()
    for folder, _, files in os.walk(prefix):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), prefix).replace(os.sep, "/"))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("prefix")
    parser.add_argument("--programs-file", required=True)
    parser.add_argument("--suffix", default="")
    parser.add_argument("--also", nargs="*", default=[])
    parser.add_argument("--also-file", nargs="*", default=[])
    parser.add_argument("--max-size", type=int)
    parser.add_argument("--no-debug", action="store_true")
    parser.add_argument("--handout")
    parser.add_argument("--windows-text")
    options = parser.parse_args()

    with open(options.programs_file) as f:
        programs = [name for name in f.read().strip().split(";") if name]
    problems = []
    if len(programs) != 24:
        problems.append(f"{len(programs)} programs built, not 24")
    binaries = [f"bin/{name}{options.suffix}" for name in programs + options.also]
    expected = set(binaries) | set(options.also_file) | ({options.windows_text} if options.windows_text else set())
    found = installed_files(options.prefix)
    problems += [f"missing: {name}" for name in sorted(expected - found)]
    problems += [f"not one of the kit's files: {name}" for name in sorted(found - expected)]

    for name in sorted(set(binaries) & found):
        path = os.path.join(options.prefix, name)
        if not os.access(path, os.X_OK):
            problems.append(f"{name} is not executable")
        size = os.path.getsize(path)
        if options.max_size is not None and size > options.max_size:
            problems.append(f"{name} is {size} bytes, more than {options.max_size}")
        if options.no_debug:
            debug = [s for s in pe_section_names(path) if s.startswith((".debug", "/"))]
            if debug:
                problems.append(f"{name} carries debug sections: {', '.join(debug)}")

    if options.handout:
        with zipfile.ZipFile(options.handout) as handout:
            members = [m for m in handout.namelist() if not m.endswith("/")]
            tops = {m.split("/", 1)[0] for m in members}
            if len(tops) != 1:
                problems.append(f"the hand-out has {len(tops)} top-level folders, not one")
            for member in members:
                name = member.split("/", 1)[-1]
                if name not in found:
                    problems.append(f"the hand-out holds {name}, which is not installed")
                    continue
                with open(os.path.join(options.prefix, name), "rb") as f:
                    if handout.read(member) != f.read():
                        problems.append(f"the hand-out's {name} differs from the installed one")
            missing = found - {m.split("/", 1)[-1] for m in members}
            problems += [f"the hand-out lacks {name}" for name in sorted(missing)]

    if options.windows_text in found:
        with open(os.path.join(options.prefix, options.windows_text), "rb") as f:
            problems += windows_text_problems(options.windows_text, f.read())

    for line in problems:
        print(f"FAIL {line}")
    if not problems:
        print(f"{options.prefix}: the {len(programs)} programs in bin/ and nothing else of the build"
              + (", and the hand-out holds the same" if options.handout else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
