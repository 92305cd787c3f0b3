#!/usr/bin/env python3
"""scripts/try.sh with a program that lasts, stopped as a user stops it.

try.sh runs image_push against the stand-in device in a new session whose
controlling terminal is a pseudo-terminal, as it runs at a user's terminal.
Once the image has started, the terminal's interrupt character (Ctrl-C)
goes to the whole foreground process group: try.sh, image_push and the
stand-in device. try.sh must end, and still show the program's exit status
(130, a program ended by SIGINT) and all that the device received: the
upload frames and the start frame.

Run after the native build: try.sh builds it again, which must then be a
no-op. Exits non-zero, with what try.sh printed, when anything is wrong.
"""

import fcntl
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from cases import upload_frames  # noqa: E402

START_ADDR = 0xF0000000
WORDS = [0x12345678, 0x9ABCDEF0]
STARTED = f"image of {4 * len(WORDS)} bytes started at 0x{START_ADDR:08x}"
# From the start of try.sh to the image started: the build is a no-op by then.
START_SECONDS = 120
# From Ctrl-C to try.sh's end: the device's drain and the log.
END_SECONDS = 20


def take_terminal():
    """In the child, after setsid: standard input, the terminal, becomes the
    session's controlling terminal, with this process group in the
    foreground, as a login shell's terminal is."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Terminal:
    """The master side: everything written to the terminal, read as it comes."""

    def __init__(self, master):
        self.master = master
        self.data = b""
        self.closed = False

    def text(self):
        return self.data.decode(errors="replace").replace("\r\n", "\n")

    def read_until(self, done, deadline):
        """Reads until done() holds, every writer has closed its side, or
        the deadline; returns whether done() held."""
        while not done():
            left = deadline - time.monotonic()
            if self.closed or left <= 0:
                return False
            if not select.select([self.master], [], [], min(left, 0.1))[0]:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # EIO: no process has the terminal open any more
                chunk = b""
            if not chunk:
                self.closed = True
            self.data += chunk
        return True


def check(proc, terminal):
    """What is wrong with the run, or None."""
    text = terminal.text()
    if "exit status: 130\n" not in text:
        return 'no "exit status: 130" line'
    if proc.returncode != 130:
        return f"try.sh exited with {proc.returncode}, not the program's 130"
    heading = "the device received:\n"
    if heading not in text:
        return f'no "{heading.strip()}" line'
    expected = "".join(f"  {frame}\n" for frame in upload_frames(0x10, START_ADDR, WORDS))
    if not text.split(heading, 1)[1].startswith(expected):
        return "the device's log is not the upload frame and the start frame:\n" + expected
    return None


def main():
    with tempfile.TemporaryDirectory() as work:
        image = os.path.join(work, "image.mem")
        with open(image, "w") as out:
            out.write("@f0000000\n" + "".join(f"{word:08x}\n" for word in WORDS))

        master, slave = os.openpty()
        interrupt = termios.tcgetattr(slave)[6][termios.VINTR]
        proc = subprocess.Popen([os.path.join(ROOT, "scripts", "try.sh"), "image_push", "0x0",
                                 f"0x{START_ADDR:x}", image],
                                stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                                preexec_fn=take_terminal)
        os.close(slave)
        terminal = Terminal(master)
        problem = None
        try:
            if not terminal.read_until(lambda: STARTED in terminal.text(),
                                       time.monotonic() + START_SECONDS):
                problem = f'image_push never showed "{STARTED}"'
            else:
                os.write(master, interrupt)
                try:
                    proc.wait(timeout=END_SECONDS)
                except subprocess.TimeoutExpired:
                    problem = f"try.sh did not end within {END_SECONDS} s of Ctrl-C"
                # What is still in the terminal's buffer after the end.
                terminal.read_until(lambda: False, time.monotonic() + 2)
                if problem is None:
                    problem = check(proc, terminal)
        finally:
            # try.sh, the program and the device are one process group.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
            os.close(master)

    if problem:
        print(f"try.sh stopped with Ctrl-C: {problem}\n--- what try.sh printed:\n{terminal.text()}")
        return 1
    print("try.sh stopped with Ctrl-C: exit status 130 and the whole device log shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
