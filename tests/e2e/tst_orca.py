#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Listens to the real region-demo through the real screen reader: Orca reads the window on an X
server of its own and speaks through speech-dispatcher, whose output module writes every
utterance to a file instead of a sound device. The window is driven with keys only, as a blind
user drives it. Prints what Orca said after each step.

Orca allows one instance per user and looks for another process named orca of the same user
anywhere it can see. So the test runs in a PID namespace of its own (as root, or as root of a user
namespace of its own otherwise), with a private session bus: its Orca sees no other screen reader
and none sees it, and nothing of the user's own is stopped or replaced. The accessibility bus,
the X server on a display it picks free, the window manager and Orca are started in there and
stopped at the end; ending the namespace ends whatever is left in it."""

import os
import re
import shutil
import subprocess
import sys
import time

from e2e_session import WAIT_S, check, qt_version, run, start, start_x_server
QUIET_S = 1.5  # speech is taken as finished once nothing new came for this long
KEY_GAP_S = 0.3  # between keys whose feedback is checked, as a person leaves

TITLE = "GDI+  リージョンの結合とリージョンの回転"
SLIDER_NAME = "回転角度"

# What the test needs, with the Debian package that brings it.
NEEDED = [("orca", "orca"), ("speech-dispatcher", "speech-dispatcher"),
          ("xdotool", "xdotool"), ("Xvfb", "xvfb"), ("openbox", "openbox"),
          ("/usr/libexec/at-spi-bus-launcher", "at-spi2-core"),
          ("/usr/lib/speech-dispatcher-modules/sd_generic", "speech-dispatcher")]

def wait_until(what, probe, timeout=WAIT_S):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(0.05)


class Speech:
    """The utterances that speech-dispatcher's output module appended to the file, one a line."""

    def __init__(self, path):
        self.path = path
        self.seen = 0

    def all(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def settle(self, until=None, timeout=WAIT_S):
        """The utterances since the last call, once speech has been quiet for QUIET_S (and, if
        until is given, once one of them contains it)."""
        deadline = time.monotonic() + timeout
        last_count, last_change = -1, time.monotonic()
        while True:
            lines = self.all()[self.seen:]
            now = time.monotonic()
            if len(lines) != last_count:
                last_count, last_change = len(lines), now
            found = until is None or any(until in line for line in lines)
            if found and now - last_change >= QUIET_S:
                break
            if now > deadline:
                break
            time.sleep(0.05)
        self.seen += len(lines)
        return lines


# The languages Orca may ask for. Orca takes its language from Python's reading of the locale:
# under C.UTF-8, Python 3.11 reads en_US and Python 3.13 reads C, which speech-dispatcher
# lowercases. The Japanese texts are Orca's to pass on as they are, whatever the voice.
LANGUAGES = ["ja", "en", "c"]


def write_speech_setup(home, config, speech_file):
    """speech-dispatcher with one output module, which appends each utterance to the file; its
    sound output goes nowhere, but must be one that opens, or no module is loaded.

    Each language's charset is given as "UTF8", not "utf-8": the generic module passes a text
    for a "utf-8" voice on without recoding, and speech-dispatcher 0.12 garbles a single
    character (CHAR and KEY messages: the digits of a slider step) on that path. Any other name
    sends every text through its recoding, UTF-8 to UTF-8, which keeps both intact; for a
    language it has no charset for, it recodes to Latin-1 and writes Japanese as "???"."""
    folder = os.path.join(config, "speech-dispatcher")
    os.makedirs(os.path.join(folder, "modules"))
    with open(os.path.join(folder, "speechd.conf"), "w") as f:
        f.write('AudioOutputMethod "alsa"\n'
                'AddModule "filewriter" "sd_generic" "filewriter.conf"\n'
                'DefaultModule filewriter\n'
                'DefaultLanguage "ja"\n')
    with open(os.path.join(folder, "modules", "filewriter.conf"), "w") as f:
        f.write("GenericExecuteSynth \"printf '%%s\\\\n' '$DATA' >> %s\"\n" % speech_file
                + 'GenericMaxChunkLength 100000\n'
                + 'GenericDelimiters ""\n'
                + "".join('GenericLanguage "%s" "%s" "UTF8"\n' % (l, l) for l in LANGUAGES)
                + "".join('AddVoice "%s" "MALE1" "%s"\n' % (l, l) for l in LANGUAGES))
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")


def sentences(said):
    """The picture's sentences among the utterances: they alone end with a full stop."""
    return [line for line in said if line.endswith("。")]


def plain(line):
    """An utterance as both Orcas say it: without the percentage that Orca 48 adds after a
    slider's value, and without the closing full stop, which the two put in different places."""
    return re.sub(r" \d+(\.\d+)? percent(?=\.?$)", "", line).rstrip(".")


def key(display, *args):
    subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display), check=True)


def step(speech, what, keys, display, until=None):
    for k in keys:
        key(display, "key", k)
        time.sleep(KEY_GAP_S)
    said = speech.settle(until)
    print("%-40s | %s" % (what, " / ".join(said)))
    return said


def main(work, program_log):
    missing = [package for program, package in NEEDED
               if (shutil.which(program) if "/" not in program else
                   (program if os.access(program, os.X_OK) else None)) is None]
    if missing:
        raise RuntimeError("missing programs; install the Debian packages: "
                           + " ".join(sorted(set(missing))))

    home, config, runtime, prefs = (os.path.join(work, d)
                                    for d in ("home", "config", "runtime", "prefs"))
    for folder in (home, config, runtime, prefs):
        os.makedirs(folder, mode=0o700)
    speech_file = os.path.join(work, "speech.txt")
    write_speech_setup(home, config, speech_file)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
                      XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"))
    os.environ.pop("WAYLAND_DISPLAY", None)
    # Orca's own words ("slider", "checked", its greeting) are checked in English.
    os.environ["LC_ALL"] = "C.UTF-8"
    os.environ.pop("LANGUAGE", None)

    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    display = start_x_server("-noreset")
    os.environ["DISPLAY"] = display
    start(["openbox"], stderr=subprocess.DEVNULL)

    orca_version = subprocess.run(["orca", "--version"], capture_output=True, text=True).stdout
    print("%s with the program built on Qt %s" % (orca_version.strip(),
                                                   os.environ.get("REGION_DEMO_QT_VERSION", "?")))
    speech = Speech(speech_file)
    orca_args = ["orca", "-u", prefs]
    if os.environ.get("REGION_DEMO_ORCA_DEBUG"):
        orca_args += ["--debug", "--debug-file", os.environ["REGION_DEMO_ORCA_DEBUG"]]
    orca = start(orca_args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wait_until("Orca's greeting",
               lambda: orca.poll() is not None or any("Screen reader on" in l for l in speech.all()))
    if orca.poll() is not None:
        raise RuntimeError("Orca ended at start: " + orca.stdout.read().decode(errors="replace"))
    speech.settle()

    program = start([os.environ["REGION_DEMO"]], env=dict(os.environ, QT_QPA_PLATFORM="xcb"),
                    stderr=program_log)
    arrival = speech.settle(until=TITLE)
    print("%-40s | %s" % ("arrival", " / ".join(arrival)))
    check(any(TITLE in l for l in arrival), "the caption is spoken on arrival")
    check(SLIDER_NAME + " slider 0" in map(plain, arrival),
          "the slider is spoken by its name and value")

    said = step(speech, "5 x Right", ["Right"] * 5, display, until="5 度")
    check(said[:5] == ["1", "2", "3", "4", "5"], "each step speaks the slider's value")
    check(sentences(said) == ["円全体の塗りが、点線が交わる円の左端を中心に時計回りに 5 度回って"
                              "いて、輪郭の内側に収まっています。輪郭は回らず元の向きのままです。"],
          "after the pause, one sentence tells the circle turned 5 degrees clockwise")

    said = step(speech, "Tab", ["Tab"], display)
    check(any("楕円" in l for l in said) and not sentences(said),
          "Tab reaches the group's chosen ellipse; the picture is not told again")
    said = step(speech, "Down", ["Down"], display, until="回転")
    check(any("矩形" in l for l in said), "Down chooses the rectangle")
    check(sentences(said) == ["矩形全体が塗られています。回転は 0 度で、"
                              "輪郭は回らず元の向きのままです。"],
          "the sentence tells the filled rectangle and the angle put back to 0")

    step(speech, "Tab", ["Tab"], display)
    said = step(speech, "Space", ["space"], display, until="輪郭")
    check(any("checked" in l and "not" not in l for l in said), "Space ticks the check box")
    check(sentences(said) == ["矩形全体が塗られています。回転は 0 度で、"
                              "輪郭も塗りと一緒に回ります。"],
          "the sentence tells that the outlines now turn with the fill")

    said = step(speech, "Shift+Tab Shift+Tab", ["shift+Tab", "shift+Tab"], display)
    check(any(SLIDER_NAME in l for l in said), "Shift+Tab twice returns to the slider")
    key(display, "key", "--delay", "40", "--repeat", "20", "Right")
    said = speech.settle(until="20 度")
    print("%-40s | %s" % ("Right held 20 steps", " / ".join(said)))
    check(sentences(said) == ["矩形全体が塗られています。点線が交わる円の左端を中心に時計回りに "
                              "20 度回っていて、輪郭も塗りと一緒に回ります。"]
          and said[-1] == sentences(said)[0],
          "holding Right for 20 steps speaks values, then one sentence")

    # Orca's status-bar command (Orca+KP_Enter pressed twice) never finds an empty status line.
    # Before Qt 6.8 the window has one, which holds the last sentence; from 6.8 it has none, as a
    # window of stock controls has none.
    key(display, "key", "--delay", "80", "Insert+KP_Enter", "Insert+KP_Enter")
    if qt_version() < (6, 8):
        said = speech.settle(until="矩形全体")
        print("%-40s | %s" % ("Orca+KP_Enter twice", " / ".join(said)))
        check(any(l.startswith("矩形全体が塗られています。") for l in said),
              "the status-bar command reads the last sentence")
    else:
        said = speech.settle(until="not found")
        print("%-40s | %s" % ("Orca+KP_Enter twice", " / ".join(said)))
        check(any("status bar not found" in l.lower() for l in said),
              "the status-bar command finds no status bar")

    check(not any("notification" in l for l in speech.all()),
          "the sentences are spoken as they stand, without the word notification")
    program.terminate()
    check(program.wait(timeout=20) == 0, "SIGTERM ends the program with exit code 0")


INSIDE = "--in-own-namespace"


def enter_own_namespace():
    """Runs this script again in a PID namespace of its own with a /proc of that namespace,
    inside a session bus of its own, and exits with its verdict. The /proc is mounted in a mount
    namespace of the test's own, over a /proc made private there first, so that nothing of it
    reaches the system's mounts; unshare's own --mount-proc would make / private, which fails
    where / is no mount point, as in a chroot. Ending the namespace's first process ends every
    process in it, and unshare ends it when it ends itself, by a timeout for instance."""
    missing = [package for program, package in [("unshare", "util-linux"), ("mount", "mount"),
                                                 ("dbus-run-session", "dbus-daemon")]
               if shutil.which(program) is None]
    if missing:
        print("FAIL missing programs; install the Debian packages: " + " ".join(missing))
        sys.exit(1)
    user = [] if os.geteuid() == 0 else ["--map-root-user"]
    args = (["unshare"] + user
            + ["--pid", "--fork", "--kill-child", "--mount", "--propagation", "unchanged", "--",
               "sh", "-euc", 'mount --make-rprivate /proc; mount -t proc proc /proc; exec "$@"',
               "sh", "dbus-run-session", "--", sys.executable, os.path.abspath(__file__), INSIDE])
    sys.exit(subprocess.run(args).returncode)


if __name__ == "__main__":
    if INSIDE not in sys.argv:
        enter_own_namespace()
    # Qt notes each key that Orca answered late, which does no harm.
    run(main, hidden_log_lines=["QSpiApplication::keyEventError"])
