"""The end-to-end cases: one row each, the same rows for every runner.

A row names the program and its arguments ("{port}" stands for the port the
runner gives the case), what goes to its standard input, the frames the
stand-in device must log (its log lines, see standin_device --help), the
standard output (again with "{port}") and the exit status.
"""

import struct
from dataclasses import dataclass
from typing import Optional, Tuple

# What the port argument of a case names.
DEVICE = "device"    # the case's own stand-in device
MISSING = "missing"  # a port that does not exist
HELD = "held"        # the device, with the port held by another process

# The status of a program that the runner stopped: it had not ended by itself.
STOPPED = "stopped"


@dataclass(frozen=True)
class Case:
    name: str
    program: str
    args: Tuple[str, ...] = ("{port}",)
    stdin: bytes = b""        # written once the program runs (once it waits, with waits)
    frames: Tuple[str, ...] = ()
    stdout: str = ""
    status: int = 0
    port: str = DEVICE
    waits: bool = False       # prints its output, then waits for standard input
    close_stdin: bool = False  # end of input after stdin; otherwise the pipe stays open
    native_only: bool = False  # Wine holds no port exclusively, and sees no line go away
    # A program that does not end by itself (image_push) runs until its
    # standard output is `stdout` and stays so for a moment, or until the
    # runner's time-out; then it is stopped, and its status is STOPPED.
    # With `hang_up_after`, the device's side of the line goes away instead
    # once the output holds that text, and the program must end by itself.
    runs: bool = False
    hang_up_after: str = ""
    image: Optional[str] = None  # the memory-image file "{image}" names; None: it does not exist


def action_cases(program, frame):
    """The rows of a program whose only argument is the port and which sends
    one frame that has no answer."""
    usage = f"useage: ./{program}.exe COMX"
    not_opened = "{port} can not be opened !!!"
    return (
        Case(f"{program}", program, frames=(frame,), stdout=f"{program} done\n"),
        Case(f"{program} no argument", program, args=(), stdin=b"x", waits=True, stdout=usage, status=2),
        Case(f"{program} two arguments", program, args=("{port}", "{port}"), stdin=b"x", waits=True,
             stdout=usage, status=2),
        Case(f"{program} no argument, end of input", program, args=(), close_stdin=True, stdout=usage,
             status=2),
        Case(f"{program} missing port", program, port=MISSING, stdout=not_opened, status=1),
        Case(f"{program} held port", program, port=HELD, stdout=not_opened, status=1, native_only=True),
    )


# program             the frame it sends
ACTIONS = (
    ("capture_begin",    "55aa00141428"),
    ("capture_halt",     "55aa0015152a"),
    ("head_supply_up",   "55aa00191932"),
    ("head_supply_down", "55aa001a1a34"),
)

CASES = tuple(case for program, frame in ACTIONS for case in action_cases(program, frame))


def upload_frames(addr, start_addr, words):
    """The frames of an image upload and its start, as the device logs them."""
    frames = []
    size = 4 * len(words)
    for at in range(0, size, 1000):
        length = min(1000, size - at)
        chunk = words[at // 4:(at + length) // 4]
        chunk += [0xABCDABCD] * (250 - len(chunk))
        frame = struct.pack(">BBBBIH", 0x55, 0xAA, addr, 0xB9, (start_addr + at) % 2**32, length)
        frame += b"".join(struct.pack("<I", word) for word in chunk) + b"\0"
        frames.append(frame.hex())
    start = struct.pack(">BBBBI", 0x55, 0xAA, addr, 0xBA, start_addr)
    frames.append((start + bytes([sum(start[2:]) % 256])).hex())
    return tuple(frames)


def image_text(words):
    """A memory-image file: an address token, then the words in the forms a
    file may hold them (line ends of either kind, several to a line, digits
    of either case, leading zeros or none)."""
    lines = ["@f0000000"]
    for at in range(0, len(words), 3):
        forms = ("%08x", "%X", "%08X")
        lines.append(" ".join(forms[i % 3] % word for i, word in enumerate(words[at:at + 3])))
    return "\r\n".join(lines[:len(lines) // 2]) + "\r\n" + "\n".join(lines[len(lines) // 2:]) + "\n"


IMAGE_WORDS = [(0x9E3779B9 * i) % 2**32 for i in range(600)]  # 2400 bytes: two whole frames and one of 400
IMAGE_USAGE = "useage: ./image_push.exe COMX resistor_addr 0xf0000000 program-o3lto.mem"
IMAGE_OPENED = "{port} is opened!\nFile to be download: {image}\n"
IMAGE_STARTED = "boot_exec done\nimage of %d bytes started at 0xf0000000\n"
IMAGE_ARGS = ("{port}", "0x5", "0xf0000000", "{image}")  # address byte 0x15

IMAGE_CASES = (
    Case("image_push", "image_push", IMAGE_ARGS, image=image_text(IMAGE_WORDS), runs=True, status=STOPPED,
         frames=upload_frames(0x15, 0xF0000000, IMAGE_WORDS),
         stdout=IMAGE_OPENED + "Image size to be download by UART:   3000 Bytes\nboot_upload done\n"
         + IMAGE_STARTED % 2400),
    Case("image_push missing image", "image_push", IMAGE_ARGS, runs=True, status=STOPPED,
         frames=upload_frames(0x15, 0xF0000000, []),
         stdout=IMAGE_OPENED + "Can't open file\n" + IMAGE_STARTED % 0),
    Case("image_push line goes away", "image_push", IMAGE_ARGS, image="@0\n1\n", hang_up_after="image of",
         frames=upload_frames(0x15, 0xF0000000, [1]), native_only=True, status=1,
         stdout=IMAGE_OPENED + "Image size to be download by UART:   1000 Bytes\nboot_upload done\n"
         + IMAGE_STARTED % 4 + "Error: the serial port failed\n"),
    Case("image_push four arguments", "image_push", IMAGE_ARGS[:3], stdin=b"x", waits=True, stdout=IMAGE_USAGE,
         status=2),
    Case("image_push six arguments", "image_push", IMAGE_ARGS + ("0x0",), stdin=b"x", waits=True,
         stdout=IMAGE_USAGE, status=2),
    Case("image_push missing port", "image_push", IMAGE_ARGS, port=MISSING, stdin=b"x", waits=True,
         stdout="{port} can not be opened !!!", status=1),
    Case("image_push start address not hexadecimal", "image_push", ("{port}", "0x0", "f0000000", "{image}"),
         stdout="Error: argument 3 must be written 0x followed by hexadecimal digits: f0000000\n", status=2),
)

CASES += IMAGE_CASES
