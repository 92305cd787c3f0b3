#!/usr/bin/env python3
"""Runs the kit's programs, built, against the stand-in device.

    run_e2e.py --runner native --bin build/native/tools [--device PATH]
    run_e2e.py --runner wine --bin build/windows/tools [--device PATH]

Every case (cases.py) gets a device of its own on a fresh pseudo-terminal,
whose slave has the cooked defaults of a new terminal for each program the
case runs, the first and those after it; the program runs with standard
input a pipe and standard output a file, and is stopped after a time-out.
One line a case, PASS or FAIL with what differed, then "N passed, M
failed"; the exit status is 1 when a case failed.
"""

import argparse
import concurrent.futures
import contextlib
import difflib
import errno
import fcntl
import itertools
import os
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

from cases import CASES, FOLDER, HELD, MISSING, STOPPED, Fifo

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUN_TIMEOUT = 20.0   # seconds a program may run
WAIT_CHECK = 0.3     # a program that waits must still be waiting this long after its output
RENEW_TIMEOUT = 2.0  # seconds the device may take to give its terminal back a new one's settings


class Failure(Exception):
    pass


class NativeRunner:
    suffix = ""
    env = None  # the programs run in the runner's own environment

    def start(self):
        pass

    def stop(self):
        pass

    def command(self, program_path, args):
        return [program_path, *args]

    def port(self, kind, slave, workdir):
        """The port name a case gives its program, and what undoes it."""
        if kind == MISSING:
            return os.path.join(workdir, "no-such-port"), None
        return slave, None

    def output(self, raw):
        return raw

    def file_name(self, path):
        return path


class WineRunner:
    """The Windows build under Wine, in a prefix of the run's own, with one
    server kept warm for all the cases."""

    suffix = ".exe"
    FIRST_COM = 20  # Wine may point the low COM links at /dev/ttyS* when it starts

    def __init__(self, bin_dir, warm_up_program):
        self.warm_up = os.path.join(bin_dir, warm_up_program + self.suffix)
        self.prefix = None
        self.env = None
        self.numbers = itertools.count(self.FIRST_COM)
        self.lock = threading.Lock()

    def start(self):
        self.prefix = tempfile.mkdtemp(prefix="kit-wine-")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        # The server first, so that the one wineboot starts is the one that stays.
        # Whatever Wine leaves running inherits these descriptors: none may be a
        # pipe of ours.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     env=self.env)
        subprocess.run(["wineserver", "-p"], check=True, **quiet)
        subprocess.run(["wineboot", "-i"], check=True, timeout=300, **quiet)
        subprocess.run(["wine", self.warm_up], timeout=120, **quiet)

    def stop(self):
        if self.env is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.prefix is not None:
            shutil.rmtree(self.prefix, ignore_errors=True)

    def command(self, program_path, args):
        return ["wine", program_path, *args]

    def _number(self):
        # A COM number without a link falls back to /dev/ttyS(n-1): take none
        # whose fallback exists, so that a missing port is missing everywhere.
        with self.lock:
            for n in self.numbers:
                if not os.path.exists(f"/dev/ttyS{n - 1}"):
                    return n

    def port(self, kind, slave, workdir):
        n = self._number()
        if kind == MISSING:
            return f"COM{n}", None
        link = os.path.join(self.prefix, "dosdevices", f"com{n}")
        os.symlink(slave, link)
        return f"COM{n}", lambda: os.unlink(link)

    def output(self, raw):
        # Text-mode output on Windows ends its lines with "\r\n".
        return raw.replace("\r\n", "\n")

    def file_name(self, path):
        # The prefix's drive Z: is the root of the file system.
        return "Z:" + path.replace("/", "\\")


class StandinDevice:
    """One stand-in device, logging to a file in the case's directory."""

    def __init__(self, device_path, workdir, args=()):
        self.log_path = os.path.join(workdir, "device.log")
        self.stderr = open(os.path.join(workdir, "device.err"), "wb")
        self.proc = subprocess.Popen([device_path, "--log", self.log_path, *args], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.stderr)
        with selectors.DefaultSelector() as sel:
            sel.register(self.proc.stdout, selectors.EVENT_READ)
            ready = sel.select(timeout=10)
        self.slave = self.proc.stdout.readline().decode().strip() if ready else ""
        self.lines = None
        if not self.slave:
            self.close()
            raise Failure("the stand-in device did not start")

    def close(self):
        """Stops the device (at the first call); returns the lines it logged."""
        if self.lines is not None:
            return self.lines
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        try:
            with open(self.log_path) as log:
                self.lines = log.read().splitlines()
        except FileNotFoundError:
            self.lines = []
        return self.lines


def holders(path, exclude):
    """The processes other than those in `exclude` that have `path` open."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) in exclude:
            continue
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") == path for fd in fds):
                found.append(int(pid))
        except OSError:
            pass  # gone, or a descriptor closed while we looked
    return found


def hold(path):
    """Holds a port the way the kit's platform layer does."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return fd


class TerminalOutput:
    """Standard output a pseudo-terminal, as a console is: what the program
    writes is read from the other side as it comes, byte for byte (the
    terminal adds no carriage returns)."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        attributes = termios.tcgetattr(self.slave)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        self.chunks = []
        self.ended = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        with selectors.DefaultSelector() as sel:
            sel.register(self.master, selectors.EVENT_READ)
            while not self.ended.is_set():
                if not sel.select(timeout=0.1):
                    continue
                try:
                    data = os.read(self.master, 4096)
                except OSError:  # every writer has closed its side
                    return
                if not data:
                    return
                self.chunks.append(data)

    def started(self):
        """The program has its copy of the terminal; ours goes."""
        os.close(self.slave)
        self.slave = None

    def collect(self):
        """Once the program has ended: everything it wrote."""
        if self.slave is not None:
            self.started()
        self.reader.join(timeout=2)
        self.ended.set()
        self.reader.join()
        if self.master is not None:
            os.close(self.master)
            self.master = None
        return b"".join(self.chunks)


@contextlib.contextmanager
def fifo_writer(path, text):
    """A named FIFO at `path`, into which a thread writes `text` once, when
    the program opens it; at the end a writer still waiting for a reader is
    let go."""
    os.mkfifo(path)

    def write():
        with contextlib.suppress(OSError), open(path, "w", newline="") as fifo:
            fifo.write(text)

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    try:
        yield
    finally:
        if writer.is_alive():
            with contextlib.suppress(OSError):
                os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
        writer.join(timeout=5)


def wait_for_output(proc, stdout_path, deadline):
    while proc.poll() is None and time.monotonic() < deadline:
        if os.path.getsize(stdout_path) > 0:
            return
        time.sleep(0.01)


class ProgramOutput:
    """A program's standard output: a file in the case's folder, or a
    terminal (TerminalOutput) for the cases that show the console colours."""

    def __init__(self, workdir, terminal):
        self.path = os.path.join(workdir, "stdout")
        self.terminal = TerminalOutput() if terminal else None

    def so_far(self):
        if self.terminal:
            return b"".join(self.terminal.chunks)
        with open(self.path, "rb") as out:
            return out.read()

    def finish(self):
        """Once the program has ended: everything it wrote."""
        return self.terminal.collect() if self.terminal else self.so_far()


def start_program(runner, case, program_path, args, workdir):
    """Starts the program of a case with standard input a pipe; returns the
    process and its ProgramOutput."""
    output = ProgramOutput(workdir, case.terminal)
    # Standard error and output go to files: Wine's own processes may keep a
    # pipe open long after the program has ended.
    with open(output.path, "wb") as out, open(os.path.join(workdir, "stderr"), "wb") as err:
        proc = subprocess.Popen(runner.command(program_path, args), stdin=subprocess.PIPE,
                                stdout=output.terminal.slave if output.terminal else out, stderr=err,
                                env=runner.env)
    if output.terminal:
        output.terminal.started()
    return proc, output


def run_program(runner, case, program_path, port, device, workdir, image=""):
    """Runs the program of a case; returns (exit status, standard output)."""
    args = [arg.format(port=port, image=image) for arg in case.args]
    proc, output = start_program(runner, case, program_path, args, workdir)
    deadline = time.monotonic() + RUN_TIMEOUT
    try:
        if case.waits:
            wait_for_output(proc, output.path, deadline)
            time.sleep(WAIT_CHECK)
            if proc.poll() is not None:
                raise Failure(f"ended (status {proc.returncode}) without waiting for input")
            held_by = holders(device.slave, {os.getpid(), device.proc.pid})
            if held_by:
                raise Failure(f"the port is open in process {held_by} while the program waits")
        # A program need not read what it is given.
        with contextlib.suppress(BrokenPipeError):
            if case.stdin:
                proc.stdin.write(case.stdin)
                proc.stdin.flush()
            if case.close_stdin:
                proc.stdin.close()
        try:
            proc.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise Failure(f"still running after {RUN_TIMEOUT:.0f} s") from None
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        with contextlib.suppress(BrokenPipeError):
            proc.stdin.close()
        raw = output.finish()
    return proc.returncode, runner.output(raw.decode("latin-1"))


def run_lasting(runner, case, program_path, names, device, workdir):
    """Runs the program of a case that does not end by itself (see Case.runs
    and Case.hang_up_after); returns (exit status or STOPPED, standard output)."""
    args = [arg.format(**names) for arg in case.args]
    proc, output = start_program(runner, case, program_path, args, workdir)

    def printed():
        return runner.output(output.so_far().decode("latin-1"))

    deadline = time.monotonic() + RUN_TIMEOUT
    expected = case.stdout.format(**names)
    try:
        if case.hang_up_after:
            while proc.poll() is None and time.monotonic() < deadline and case.hang_up_after not in printed():
                time.sleep(0.02)
            device.close()
            with contextlib.suppress(subprocess.TimeoutExpired):
                proc.wait(timeout=max(0.0, deadline - time.monotonic()))
        else:
            # Done once the output has been what it should be for WAIT_CHECK s.
            matched_at = None
            while proc.poll() is None and time.monotonic() < deadline:
                if printed() != expected:
                    matched_at = None
                elif matched_at is None:
                    matched_at = time.monotonic()
                elif time.monotonic() - matched_at >= WAIT_CHECK:
                    break
                time.sleep(0.02)
        status = STOPPED if proc.poll() is None else proc.returncode
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        proc.stdin.close()
        raw = output.finish()
    return status, runner.output(raw.decode("latin-1"))


def new_terminal_settings():
    master, slave = os.openpty()
    try:
        return termios.tcgetattr(slave)
    finally:
        os.close(slave)
        os.close(master)


NEW_TERMINAL = new_terminal_settings()


def expect_new_terminal(slave, program):
    """Waits until the device's terminal has a new terminal's settings, as
    `program` must find it, whatever the program before it left."""
    deadline = time.monotonic() + RENEW_TIMEOUT
    while True:
        # Opened for writing, as a program opens it: its close, too, makes the
        # device look whether the terminal is free to be given them back.
        try:
            fd = os.open(slave, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno != errno.EIO:  # EIO: the device has it locked for that moment
                raise
        else:
            try:
                if termios.tcgetattr(fd) == NEW_TERMINAL:
                    return
            finally:
                os.close(fd)
        if time.monotonic() >= deadline:
            raise Failure(f"{program} would find the terminal as the program before left it, not as a new one")
        time.sleep(0.01)


def run_before(runner, case, program_path, port, slave):
    """Runs the programs a case needs first, against its device, one after
    the other; each must end with status 0. Each of them, and the case's own
    program after them, must find the terminal as a new one."""
    for program, args in case.before:
        expect_new_terminal(slave, program)
        path = os.path.join(os.path.dirname(program_path), program + runner.suffix)
        done = subprocess.run(runner.command(path, [arg.format(port=port) for arg in args]),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=runner.env, timeout=RUN_TIMEOUT)
        if done.returncode != 0:
            raise Failure(f"{program}, run first, ended with status {done.returncode}")
    expect_new_terminal(slave, case.program)


def differences(what, expected, actual):
    if expected == actual:
        return []
    if isinstance(expected, str):
        expected, actual = expected.splitlines(keepends=True), actual.splitlines(keepends=True)
    lines = difflib.unified_diff([f"{line!r}\n" for line in expected], [f"{line!r}\n" for line in actual],
                                 f"expected {what}", f"actual {what}", lineterm="\n")
    return [line.rstrip("\n") for line in lines]


def check_case(runner, case, program_path, device_path, workdir):
    with contextlib.ExitStack() as cleanup:
        device = StandinDevice(device_path, workdir, case.device_args)
        cleanup.callback(device.close)
        port, undo = runner.port(case.port, device.slave, workdir)
        if undo is not None:
            cleanup.callback(undo)
        if case.port == HELD:
            cleanup.callback(os.close, hold(device.slave))
        image = os.path.join(workdir, "image.mem" if case.image is not None else "no-such-image.mem")
        if case.image == FOLDER:
            os.mkdir(image)
        elif isinstance(case.image, Fifo):
            cleanup.enter_context(fifo_writer(image, case.image.text))
        elif case.image is not None:
            with open(image, "w", newline="") as text:
                text.write(case.image)
        image = runner.file_name(image)
        run_before(runner, case, program_path, port, device.slave)
        if case.runs or case.hang_up_after:
            status, stdout = run_lasting(runner, case, program_path, {"port": port, "image": image}, device,
                                         workdir)
        else:
            status, stdout = run_program(runner, case, program_path, port, device, workdir, image)
        frames = device.close()
    problems = differences("stdout", case.stdout.format(port=port, image=image), stdout)
    problems += differences("frames", list(case.frames), frames)
    if status != case.status:
        problems.append(f"exit status {status}, expected {case.status}")
    return problems


def run_case(runner, case, bin_dir, device_path):
    """Returns the lines that say how the case failed; none when it passed."""
    program_path = os.path.join(bin_dir, case.program + runner.suffix)
    if not os.path.exists(program_path):
        return [f"no program {program_path}"]
    workdir = tempfile.mkdtemp(prefix="kit-e2e-")
    try:
        return check_case(runner, case, program_path, device_path, workdir)
    except Failure as failure:
        return [str(failure)]
    except Exception as error:  # the runner's own fault, or the machine's: still one case's result
        return [f"{type(error).__name__}: {error}"]
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", choices=("native", "wine"), required=True)
    parser.add_argument("--bin", required=True, help="the folder of the built programs")
    parser.add_argument("--device", default=os.path.join(ROOT, "build/native/standin/standin_device"),
                        help="the stand-in device program (default: the native build's)")
    parser.add_argument("--jobs", type=int, default=8, help="cases run at once (default 8)")
    parser.add_argument("-k", dest="only", default="", help="run only the cases whose name holds this text")
    parser.add_argument("--programs", default="",
                        help="comma-separated names of the programs built: each must have a case")
    options = parser.parse_args()

    bin_dir = os.path.abspath(options.bin)
    device_path = os.path.abspath(options.device)
    cases = [case for case in CASES
             if options.only in case.name and not (case.native_only and options.runner != "native")]
    runner = NativeRunner() if options.runner == "native" else WineRunner(bin_dir, CASES[0].program)

    covered = {case.program for case in CASES}
    uncovered = [name for name in options.programs.split(",") if name and name not in covered]
    for name in uncovered:
        print(f"FAIL {name} has no case")
    failed = len(uncovered)
    try:
        runner.start()
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            results = [pool.submit(run_case, runner, case, bin_dir, device_path) for case in cases]
            for case, result in zip(cases, results):
                problems = result.result()
                print(f"{'FAIL' if problems else 'PASS'} {case.name}")
                for line in problems:
                    print(f"    {line}")
                sys.stdout.flush()
                failed += bool(problems)
    finally:
        runner.stop()
    print(f"{len(cases) + len(uncovered) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
