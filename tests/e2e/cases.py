"""The end-to-end cases: one row each, the same rows for every runner.

A row names the program and its arguments ("{port}" stands for the port the
runner gives the case), what goes to its standard input, the frames the
stand-in device must log (its log lines, see standin_device --help), the
standard output (again with "{port}") and the exit status. The device
answers as standin_device --help says, or with the fault a row gives it.
"""

import struct
from dataclasses import dataclass
from typing import Tuple

# What the port argument of a case names.
DEVICE = "device"    # the case's own stand-in device
MISSING = "missing"  # a port that does not exist
HELD = "held"        # the device, with the port held by another process

# The status of a program that the runner stopped: it had not ended by itself.
STOPPED = "stopped"

# The memory-image "file" of a case that is a folder.
FOLDER = object()


@dataclass(frozen=True)
class Fifo:
    """The memory-image "file" of a case that is a named FIFO, into which
    the runner writes `text` once a reader has opened it."""
    text: str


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
    device_args: Tuple[str, ...] = ()  # options of the case's stand-in device, such as its fault
    terminal: bool = False     # standard output a terminal, where the console colours show
    # A program that does not end by itself (image_push) runs until its
    # standard output is `stdout` and stays so for a moment, or until the
    # runner's time-out; then it is stopped, and its status is STOPPED.
    # With `hang_up_after`, the device's side of the line goes away instead
    # once the output holds that text, and the program must end by itself.
    runs: bool = False
    hang_up_after: str = ""
    image: object = None  # the text of the memory-image file "{image}" names; None: it does not exist; FOLDER; a Fifo
    # Programs run first against the same device, each (program, arguments),
    # each to end with status 0; what they send is in `frames` too.
    before: Tuple[Tuple[str, Tuple[str, ...]], ...] = ()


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
# The inquiries. Their answers are the stand-in device's, as its --help states.

def shoot_readout(start_line, start_s, start_us, stop_line, stop_s, stop_us, frequency):
    """What get_shoot_time prints; frequency None for the no-stop-yet line."""
    last = (f"line frequency: {frequency} KHz\n" if frequency is not None
            else "Error: shoot_time is only available after shoot stop\n")
    return (f"start line num: {start_line}\nstart time    : {start_s}s {start_us:06d}us\n"
            f"stop  line num: {stop_line}\nstop  time    : {stop_s}s {stop_us:06d}us\n" + last)


SHOOT_FIXED = shoot_readout(1000, 10, 500000, 21000, 11, 500000, "20.000000")
SHOOT_ZEROS = shoot_readout(0, 0, 0, 0, 0, 0, None)

# clock              kHz, as the device reports them
CLOCKS = (
    ("dt_clk",         100000), ("clk_sample0",    40000), ("clk_sample1",    40000),
    ("clk_sample2",     40000), ("clk_sample3",    40000), ("clk_pixel",      80000),
    ("clk_isp",        150000), ("clk_trans",     125000), ("clk_seq",        50000),
    ("clk_periph0",     25000), ("clk_periph1",    33333), ("clk_periph2",    48000),
    ("clk_periph3",     12000), ("cmos_lvds_clk", 480000), ("cmos_pixel_clk", 60000),
    ("clk_cpu",        200000), ("clk_idelay_ref", 200000), ("clk_dcm0_fx",   100000),
    ("clk_dcm1_fx",    120000), ("clk_dcm1_2x",   240000), ("clk_dcm2_fx",   160000),
    ("clk_dcm2_2x",    320000), ("clk_bypass0",    27000), ("clk_bypass1",    27000),
    ("clk_bypass2",         0), ("clk_bypass3",        0),
)


def clock_readout(zero=False):
    # The format's own "\r\n"; under Wine text mode makes it "\r\r\n", which
    # the runner folds as every line end.
    return "".join(f"{name:<15}freq: {0 if zero else khz:6d} KHZ\r\n" for name, khz in CLOCKS)


def fault(name):
    return ("--fault", name)


# One answered exchange: the arguments after the port, the request the
# device must see, what is printed after the " done" line, the status and
# the device's fault.
def inquiry(name, program, args, frame, shown="", status=0, device_args=(), **more):
    return Case(name, program, args=("{port}", *args), frames=(frame,), stdout=f"{program} done\n" + shown,
                status=status, device_args=device_args, **more)


def usage_cases(program, usage, wrong_counts):
    """Each argument list after the program name is a count the program refuses."""
    return tuple(Case(f"{program} {len(args) + 1} arguments", program, args=args, stdin=b"x", waits=True,
                      stdout=f"useage: ./{program}.exe {usage}", status=2)
                 for args in wrong_counts)


OPTIONAL = "COMX [resistor_addr]"
GIVEN = "COMX resistor_addr"
ADDR_CODE = "Error: addr code\n"
ID_CODE = "Error: id code\n"
SYNC_CODE = "Error: sync code\n"
LENGTH = "Error: param len different from expected\n"
NOT_OPENED = "{port} can not be opened !!!"

INQUIRY_CASES = (
    # Without resistor_addr the address byte is 0; a given 0x0 makes it 0x10,
    # and 0xF0 wraps to 0 again.
    inquiry("capture_span_poll", "capture_span_poll", (), "55aa00313162", SHOOT_FIXED),
    inquiry("capture_span_poll resistor_addr 0x0", "capture_span_poll", ("0x0",), "55aa10313172", SHOOT_FIXED),
    inquiry("capture_span_poll resistor_addr 0xF0", "capture_span_poll", ("0xF0",), "55aa00313162", SHOOT_FIXED),
    # A checksum error still shows what came; a refused answer shows the zeroed buffer.
    inquiry("capture_span_poll bad checksum", "capture_span_poll", (), "55aa00313162",
            "Error: checksum (expected 0x1d, got 0x1e)\n" + SHOOT_FIXED, 1, fault("bad-checksum")),
    inquiry("capture_span_poll wrong address", "capture_span_poll", (), "55aa00313162", ADDR_CODE + SHOOT_ZEROS,
            1, fault("wrong-addr")),
    *usage_cases("capture_span_poll", OPTIONAL, [(), ("{port}", "0x1", "0x2")]),
    Case("capture_span_poll missing port", "capture_span_poll", port=MISSING, stdout=NOT_OPENED, status=1),

    inquiry("probe_poll", "probe_poll", (), "55aa005353a6"),
    inquiry("probe_poll resistor_addr 0x0", "probe_poll", ("0x0",), "55aa105353b6"),
    inquiry("probe_poll stray byte", "probe_poll", (), "55aa005353a6", SYNC_CODE, 1, fault("stray-byte")),
    *usage_cases("probe_poll", OPTIONAL, [(), ("{port}", "0x1", "0x2")]),

    inquiry("periph_bus_poll", "periph_bus_poll", (), "55aa005151a2"),
    inquiry("periph_bus_poll resistor_addr 0x5", "periph_bus_poll", ("0x5",), "55aa155151b7"),
    inquiry("periph_bus_poll two answers", "periph_bus_poll", (), "55aa005151a2", LENGTH, 1, fault("two-answers")),
    *usage_cases("periph_bus_poll", OPTIONAL, [(), ("{port}", "0x1", "0x2")]),

    inquiry("lane_tune_poll", "lane_tune_poll", (), "55aa005252a4"),
    inquiry("lane_tune_poll resistor_addr 0x0", "lane_tune_poll", ("0x0",), "55aa105252b4"),
    inquiry("lane_tune_poll extra byte", "lane_tune_poll", (), "55aa005252a4", LENGTH, 1, fault("extra-byte")),
    *usage_cases("lane_tune_poll", OPTIONAL, [(), ("{port}", "0x1", "0x2")]),

    # resistor_addr is required here.
    inquiry("store_guard_poll", "store_guard_poll", ("0x0",), "55aa10dadac4"),
    inquiry("store_guard_poll wrong id", "store_guard_poll", ("0x0",), "55aa10dadac4", ID_CODE, 1,
            fault("wrong-id")),
    *usage_cases("store_guard_poll", GIVEN, [("{port}",), ("{port}", "0x1", "0x2")]),

    inquiry("die_rate_poll", "die_rate_poll", ("0x0",), "55aa10dcdcc8", clock_readout()),
    inquiry("die_rate_poll resistor_addr 0xFF", "die_rate_poll", ("0xFF",), "55aa0fdcdcc7", clock_readout()),
    # The first half alone is too short; the second comes after the read has ended.
    inquiry("die_rate_poll split answer", "die_rate_poll", ("0x0",), "55aa10dcdcc8",
            LENGTH + clock_readout(zero=True), 1, fault("split")),
    *usage_cases("die_rate_poll", GIVEN, [("{port}",), ("{port}", "0x1", "0x2")]),

    # One value is poll_cmd, with address byte 0; with two, the first is resistor_addr.
    inquiry("run_config_poll poll_cmd", "run_config_poll", ("0x5",), "55aa0088058d"),
    inquiry("run_config_poll resistor_addr poll_cmd", "run_config_poll", ("0x0", "0x1234"), "55aa108834cc"),
    inquiry("run_config_poll bad checksum", "run_config_poll", ("0x5",), "55aa0088058d",
            "Error: checksum (expected 0x70, got 0x71)\n", 1, fault("bad-checksum")),
    *usage_cases("run_config_poll", "COMX [resistor_addr] poll_cmd",
                 [("{port}",), ("{port}", "0x1", "0x2", "0x3")]),
    Case("run_config_poll missing port", "run_config_poll", args=("{port}", "0x5"), port=MISSING,
         stdout=NOT_OPENED, status=1),

    # read_addr goes out most significant byte first; a register nobody wrote reads 0xa5a5a5a5.
    inquiry("word_peek", "word_peek", ("0x0", "0x1234"), "55aa10de0000123434", "read(0x00001234)=0xa5a5a5a5\n"),
    inquiry("word_peek resistor_addr 0xF0", "word_peek", ("0xF0", "0xF0000000"), "55aa00def0000000ce",
            "read(0xf0000000)=0xa5a5a5a5\n"),
    inquiry("word_peek wrong address", "word_peek", ("0x0", "0x1234"), "55aa10de0000123434",
            ADDR_CODE + "read(0x00000000)=0x00000000\n", 1, fault("wrong-addr")),
    *usage_cases("word_peek", "COMX resistor_addr read_addr", [("{port}", "0x0"), ("{port}", "0x0", "0x1", "0x2")]),
)

# Standard output a terminal: a readout between bright red and dark grey,
# and run_config_poll's dark grey before its open (never on the usage path).
# Native only: Wine's console on a terminal redraws a screen (cursor and
# erase sequences, a colour sent with the next character, a reset at exit).
RED, GREY = "\x1b[91m", "\x1b[90m"
TERMINAL_CASES = (
    inquiry("word_peek on a terminal", "word_peek", ("0x0", "0x1234"), "55aa10de0000123434",
            f"{RED}read(0x00001234)=0xa5a5a5a5\n{GREY}", terminal=True, native_only=True),
    inquiry("probe_poll on a terminal", "probe_poll", (), "55aa005353a6", f"{RED}{GREY}", terminal=True,
            native_only=True),
    inquiry("capture_span_poll error line on a terminal", "capture_span_poll", (), "55aa00313162",
            f"{ADDR_CODE}{RED}{SHOOT_ZEROS}{GREY}", 1, fault("wrong-addr"), terminal=True, native_only=True),
    Case("run_config_poll missing port on a terminal", "run_config_poll", args=("{port}", "0x5"), port=MISSING,
         stdout=GREY + NOT_OPENED, status=1, terminal=True, native_only=True),
    Case("run_config_poll usage on a terminal", "run_config_poll", args=(), close_stdin=True,
         stdout="useage: ./run_config_poll.exe COMX [resistor_addr] poll_cmd", status=2, terminal=True,
         native_only=True),
)

CASES += INQUIRY_CASES + TERMINAL_CASES

# One device, several programs: the register file keeps what word_poke
# wrote, and each program opens the port after the one before. Under Wine a
# second program's open fails unless the device gives it a new terminal's
# settings: the first left the line at 500000 8E2 but for the parity bit,
# which a pseudo-terminal cannot hold, and the second's setting then changes
# nothing but that bit, which glibc reports as invalid.
def poke(value):
    return ("word_poke", ("{port}", "0x0", "0x100", f"0x{value:08x}"))


def poke_frame(value):
    return frame(0x10, 0xBB, [0x00, 0x00, 0x01, 0x00, *value.to_bytes(4, "big")])


PEEK_FRAME = frame(0x10, 0xDE, [0x00, 0x00, 0x01, 0x00])
CASES += (
    Case("word_peek reads back what word_poke wrote", "word_peek", args=("{port}", "0x0", "0x100"),
         before=(poke(0xCAFE0001),), frames=(poke_frame(0xCAFE0001), PEEK_FRAME),
         stdout="word_peek done\nread(0x00000100)=0xcafe0001\n"),
    Case("word_peek reads back the second of two word_pokes", "word_peek", args=("{port}", "0x0", "0x100"),
         before=(poke(0xCAFE0001), poke(0x12345678)),
         frames=(poke_frame(0xCAFE0001), poke_frame(0x12345678), PEEK_FRAME),
         stdout="word_peek done\nread(0x00000100)=0x12345678\n"),
)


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


def image_words(n):
    """n image words that differ in every byte from word to word."""
    return [(0x9E3779B9 * i) % 2**32 for i in range(n)]


IMAGE_WORDS = image_words(600)  # 2400 bytes: two whole frames and one of 400
LARGE_IMAGE_WORDS = image_words(50000)  # 200 frames, past what a terminal buffers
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
    # A read that fails is no end of the image: Linux opens a folder, Windows
    # does not, and both take it as a file that cannot be opened.
    Case("image_push image is a folder", "image_push", IMAGE_ARGS, image=FOLDER, runs=True, status=STOPPED,
         frames=upload_frames(0x15, 0xF0000000, []),
         stdout=IMAGE_OPENED + "Can't open file\n" + IMAGE_STARTED % 0),
    # Read twice, an image through a pipe has nothing left for its second
    # pass: nothing is sent as pad words, and nothing is started.
    Case("image_push image through a pipe", "image_push", ("{port}", "0x5", "0xf0000000", "/dev/stdin"),
         stdin=image_text(IMAGE_WORDS).encode(), close_stdin=True, native_only=True, status=1,
         stdout="{port} is opened!\nFile to be download: /dev/stdin\n"
         "Image size to be download by UART:   3000 Bytes\n"
         "Error: /dev/stdin could not be read whole again: 0 of its 2400 image bytes sent; "
         "the image is not started\n"),
    # A named FIFO is read once, as a pipe: its second opening would wait
    # for a writer, with the port held. Windows has no such file.
    Case("image_push image is a named FIFO", "image_push", IMAGE_ARGS, image=Fifo(image_text(IMAGE_WORDS)),
         native_only=True, status=1,
         stdout=IMAGE_OPENED + "Image size to be download by UART:   3000 Bytes\n"
         "Error: {image} could not be read whole again: 0 of its 2400 image bytes sent; the image is not started\n"),
    # The line goes away in the upload: one report of the frame that failed,
    # then the port's failure, and neither the rest nor the start is sent.
    # The image is larger than a pseudo-terminal holds, so that the program
    # is still sending when the device ends after its second frame. Native
    # only: Wine counts the bytes of the failed frame that went before the
    # line did, which vary from run to run (the kit's own layer fails the
    # write, and the count is 0).
    Case("image_push line goes away in the upload", "image_push", IMAGE_ARGS, image=image_text(LARGE_IMAGE_WORDS),
         device_args=("--hang-up-after", "2"), native_only=True, status=1,
         frames=upload_frames(0x15, 0xF0000000, LARGE_IMAGE_WORDS)[:2],
         stdout=IMAGE_OPENED + "Image size to be download by UART: 200000 Bytes\n"
         "Uart Send Fail!!!\nstr len : 1011, send byte:0\nError: the serial port failed\n"),
    # The device's text in bright red, after the upload's and the start's lines.
    Case("image_push on a terminal", "image_push", IMAGE_ARGS, image="@0\n1\n", runs=True, status=STOPPED,
         terminal=True, native_only=True, frames=upload_frames(0x15, 0xF0000000, [1]),
         stdout=IMAGE_OPENED + "Image size to be download by UART:   1000 Bytes\nboot_upload done\nboot_exec done\n"
         + RED + "image of 4 bytes started at 0xf0000000\n"),
    Case("image_push start address not hexadecimal", "image_push", ("{port}", "0x0", "f0000000", "{image}"),
         stdout="Error: argument 3 must be written 0x followed by hexadecimal digits: f0000000\n", status=2),
)

CASES += IMAGE_CASES
