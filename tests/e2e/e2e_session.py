# SPDX-License-Identifier: MIT
"""What the Python end-to-end tests share: their verdicts, the programs they start and stop, an X
server of their own, and the check of what the program wrote."""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

WAIT_S = 20  # bound for every wait on a program, a bus or speech

failures = []
children = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def start(args, **kwargs):
    """Starts a program that stop_children ends, the last started first."""
    proc = subprocess.Popen(args, **kwargs)
    children.append(proc)
    return proc


def stop_children():
    for proc in reversed(children):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def start_x_server(*options):
    """Starts Xvfb on a display it chooses itself, and returns that display's name."""
    read_end, write_end = os.pipe()
    start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", *options], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + WAIT_S
    while not number.endswith(b"\n"):
        if not select.select([read_end], [], [], max(deadline - time.monotonic(), 0))[0]:
            raise TimeoutError("timed out waiting for the X server")
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("the X server ended before it took a display")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def check_program_log(program_log, hidden=()):
    """Shows what the program wrote, less the lines that contain one of hidden; a sanitizer's
    report in it fails the test."""
    program_log.seek(0)
    lines = program_log.read().decode(errors="replace").splitlines()
    shown = [line for line in lines if not any(h in line for h in hidden)]
    if shown:
        print("The program wrote:\n" + "\n".join(shown))
    text = "\n".join(lines)
    check("Sanitizer" not in text and "runtime error:" not in text,
          "the program reports no fault")


def run(main, hidden_log_lines=()):
    """Runs main(work_folder, program_log) and exits with the verdict: a timeout or a missing
    object or program fails the test with its reason, and every program started is stopped."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory() as work, tempfile.TemporaryFile() as log:
        try:
            main(work, log)
        except Exception as error:
            failures.append(repr(error))
            print("FAIL " + repr(error))
        finally:
            stop_children()
        check_program_log(log, hidden_log_lines)
    sys.exit(1 if failures else 0)
