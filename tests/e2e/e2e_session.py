# SPDX-License-Identifier: MIT
"""What the Python end-to-end tests share: their verdicts, the programs they start and stop, an X
server of their own, and the check of what the program wrote."""

import os
import random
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


def candidate_display():
    """A display number that no socket or lock file in /tmp claims, drawn from a wide range far
    above the numbers where servers that look for a free display themselves begin (0 upwards),
    so that tests side by side seldom draw the same one."""
    while True:
        number = random.randrange(1000, 30000)
        if not (os.path.exists(f"/tmp/.X11-unix/X{number}")
                or os.path.exists(f"/tmp/.X{number}-lock")):
            return number


def start_x_server(*options):
    """Starts Xvfb on a free display and returns that display's name.

    Xvfb serves a display that we name, as a session's X server does: it holds that display's
    lock file, which other servers (weston's Xwayland among them) look for when they choose a
    display, and it refuses one that another server holds, when another number is tried.
    (With -displayfd it writes no lock file, whether it chooses the display or is given one.)
    Started with SIGUSR1 ignored, it sends that signal to its parent once it accepts
    connections, and again at each reset (when its last client has gone, unless -noreset), so
    the handler stays."""
    ready = []
    signal.signal(signal.SIGUSR1, lambda *_: ready.append(True))
    refused = ""
    for _ in range(10):
        display = f":{candidate_display()}"
        ready.clear()
        with tempfile.TemporaryFile() as errors:
            server = start(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                            *options], stderr=errors,
                           preexec_fn=lambda: signal.signal(signal.SIGUSR1, signal.SIG_IGN))
            deadline = time.monotonic() + WAIT_S
            while not ready and server.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            if ready and server.poll() is None:
                return display
            if server.poll() is None:
                raise TimeoutError(f"timed out waiting for the X server on {display}")
            errors.seek(0)
            refused = f"{display}: " + errors.read().decode(errors="replace").strip()
    raise RuntimeError("the X server found no free display; the last it refused: " + refused)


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


def qt_version():
    """The (major, minor) of the Qt that the program was built with, which the test's CMake
    names in REGION_DEMO_QT_VERSION."""
    version = os.environ.get("REGION_DEMO_QT_VERSION", "")
    try:
        return tuple(int(part) for part in version.split(".")[:2])
    except ValueError:
        raise RuntimeError("REGION_DEMO_QT_VERSION is not a Qt version: %r" % version) from None
