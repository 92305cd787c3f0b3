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


def frame(addr, id_code, data):
    """A request frame as the device logs it: its bytes in lower-case hex."""
    body = bytes([addr, id_code, *data])
    return "55aa" + body.hex() + f"{sum(body) & 0xFF:02x}"


def hex_args(values):
    return tuple(f"0x{value:x}" for value in values)


def sends(program, name, args, sent):
    """The row of a run that sends one frame and prints the done line."""
    return Case(f"{program} {name}", program, args=("{port}", *args), frames=(sent,), stdout=f"{program} done\n")


def request_cases(program, usage, args, sent):
    """The rows of a program that sends one frame built from its arguments:
    the full argument list, and one argument too few or too many."""
    def usage_case(name, wrong_args):
        return Case(f"{program} {name}", program, args=("{port}", *wrong_args), stdin=b"x", waits=True,
                    stdout=usage, status=2)
    return (
        sends(program, "full argument list", args, sent),
        usage_case("one argument too few", args[:-1]),
        usage_case("one argument too many", (*args, "0x1")),
    )


def refused(program, args, line):
    """The row of a run with an argument that does not parse: nothing is sent."""
    return Case(f"{program} refuses {' '.join(args)}", program, args=("{port}", *args), stdout=line, status=2)


# program, usage text, arguments after the port, the frame it sends
REQUESTS = (
    ("put_pixel_dwell", "useage: ./put_pixel_dwell.exe COMX resistor_addr byte1 byte2 byte3 ... byte10",
     ("0x01", *hex_args(range(1, 11))), "55aa11100102030405060708090a58"),
    ("put_probe_config", "useage: ./put_probe_config.exe COMX resistor_addr byte1 byte2 byte3 ... byte21",
     ("0xFF", *hex_args(range(0xE0, 0xF5))), frame(0x0F, 0x59, range(0xE0, 0xF5))),
    ("put_batch_dwell", "useage: ./put_batch_dwell.exe COMX resistor_addr byte1 byte2 byte3 ... byte103",
     ("0xF0", *hex_args(range(103))), frame(0x00, 0x11, range(103))),
    ("put_amp_bias", "useage: ./put_amp_bias.exe COMX resistor_addr byte1 byte2 byte3 ... byte32",
     ("0x0", *["0xff"] * 32), "55aa1013" + "ff" * 32 + "03"),
    ("put_stage_pose_hi", "useage: ./put_stage_pose_hi.exe COMX byte1 byte2 byte3 ... byte15",
     hex_args(range(0x80, 0x8F)), frame(0x00, 0x28, range(0x80, 0x8F))),
    ("put_stage_pose_lo", "useage: ./put_stage_pose_lo.exe COMX byte1 byte2 byte3 ... byte19",
     hex_args(range(0xA0, 0xB3)), frame(0x00, 0x2A, range(0xA0, 0xB3))),
    ("put_annex_block", "useage: ./put_annex_block.exe COMX byte1 byte2 byte3 ... byte136",
     ("0x0",) * 136, "55aa0021" + "00" * 136 + "21"),
    ("put_extra_word", "useage: ./put_extra_word.exe COMX 0x????????\n",
     ("0x12345678",), "55aa0029123456783d"),
    ("put_die_config", "useage: ./put_die_config.exe COMX resistor_addr byte1 byte2 byte3 ... byte25 byte26",
     ("0x0", *hex_args(range(1, 27))), "55aa10b1" + bytes(range(1, 27)).hex() + "20"),
    ("word_poke", "useage: ./word_poke.exe COMX resistor_addr write_addr write_data",
     ("0x0", "0x100", "0x2A"), "55aa10bb000001000000002af6"),
    ("put_lane_skew", "useage: ./put_lane_skew.exe COMX resistor_addr channel_id delay_value",
     ("0x0", "3", "20"), "55aa10bc0314e3"),
)

# program, what the row shows, arguments after the port, the frame it sends
ARGUMENT_EDGES = (
    ("put_stage_pose_hi", "keeps the low 8 bits of a byte", ("0x1FF", "0x100", "0xfF", *hex_args(range(12))),
     frame(0x00, 0x28, [0xFF, 0x00, 0xFF, *range(12)])),
    ("put_amp_bias", "resistor_addr 0x1F0", ("0x1F0", *hex_args(range(32))), frame(0x00, 0x13, range(32))),
    ("put_extra_word", "a short value", ("0x1234",), frame(0x00, 0x29, [0x00, 0x00, 0x12, 0x34])),
    ("put_extra_word", "a second 0x prefix", ("0x0x12",), frame(0x00, 0x29, [0x00, 0x00, 0x00, 0x12])),
    ("put_extra_word", "more than eight digits", ("0x123456789",), frame(0x00, 0x29, [0x23, 0x45, 0x67, 0x89])),
    ("put_lane_skew", "decimal values, hexadecimal resistor_addr", ("0x5", "10", "0x10"),
     frame(0x15, 0xBC, [0x0A, 0x00])),
    ("put_lane_skew", "a sign and a value past a byte", ("0x0", "-1", "300"), frame(0x10, 0xBC, [0xFF, 0x2C])),
    ("put_lane_skew", "past the 32-bit range, upward", ("0x0", "2147483648", "2147483647"),
     frame(0x10, 0xBC, [0x00, 0xFF])),
    ("put_lane_skew", "past 2^32", ("0x0", "4294967296", "4294967553"), frame(0x10, 0xBC, [0x00, 0x01])),
    ("put_lane_skew", "past the 32-bit range, downward", ("0x0", "-2147483649", "-2147483648"),
     frame(0x10, 0xBC, [0xFF, 0x00])),
    ("put_lane_skew", "twenty digits", ("0x0", "99999999999999999999", "+7"), frame(0x10, 0xBC, [0xFF, 0x07])),
)

CASES += tuple(case for row in REQUESTS for case in request_cases(*row))
CASES += tuple(sends(*row) for row in ARGUMENT_EDGES)
CASES += (
    refused("put_lane_skew", ("0x0", "3", "abc"), "Error: argument 4 must be a decimal number: abc\n"),
    refused("word_poke", ("0x0", "100", "0x2A"),
            "Error: argument 3 must be written 0x followed by hexadecimal digits: 100\n"),
    refused("put_extra_word", ("0x-5",), "Error: argument 2 must be written 0x followed by hexadecimal digits: 0x-5\n"),
)
