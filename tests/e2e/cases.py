"""The end-to-end cases: one row each, the same rows for every runner.

A row names the program and its arguments ("{port}" stands for the port the
runner gives the case), what goes to its standard input, the frames the
stand-in device must log (its log lines, see standin_device --help), the
standard output (again with "{port}") and the exit status.
"""

from dataclasses import dataclass
from typing import Tuple

# What the port argument of a case names.
DEVICE = "device"    # the case's own stand-in device
MISSING = "missing"  # a port that does not exist
HELD = "held"        # the device, with the port held by another process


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
