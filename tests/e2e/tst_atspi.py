#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the real region-demo as a screen reader does: over the AT-SPI accessibility bus, on an
X server of its own. Run inside a private session bus (dbus-run-session); the accessibility bus
and the X server are started here and stopped with the program. Prints the tree it read.

What the program has the screen reader speak goes out by the means of the Qt it was built with
(REGION_DEMO_QT_VERSION): from Qt 6.8 an announcement of the panel (object:announcement), before
it a notification in a status line after the window's controls, whose label holds the text."""

import os
import time

import pyatspi
from gi.repository import Gio, GLib

from e2e_session import WAIT_S, check, qt_version, run, start, start_x_server

TITLE = "GDI+  リージョンの結合とリージョンの回転"
SLIDER_NAME = "回転角度"
GROUP_NAME = "リージョン"
CHOICES = ["楕円", "矩形", "Union", "Intersect", "Exclude", "Xor_", "Complement"]
CHECK_BOX_NAME = "オブジェクト全体を回転"
PANEL_NAME = "リージョンの図"
AT_START = "円全体が塗られています。回転は 0 度で、輪郭は回らず元の向きのままです。"
AT_30 = ("円全体の塗りが、点線が交わる円の左端を中心に時計回りに 30 度回っていて、"
         "一部が輪郭の左にはみ出しています。輪郭は回らず元の向きのままです。")
AT_30_WHOLE = ("円全体が塗られています。点線が交わる円の左上の縁を中心に時計回りに 30 度回っていて、"
               "輪郭も塗りと一緒に回ります。")
UNION_WHOLE = "円と矩形を合わせた全体が塗られています。回転は 0 度で、輪郭も塗りと一緒に回ります。"

def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe):
    """Polls probe, serving the bus's events in between, until it returns a true value."""
    deadline = time.monotonic() + WAIT_S
    while True:
        pump()
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(0.02)


def accessibility_bus_ready():
    """True once the launcher hands out the accessibility bus's address and that bus answers."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                    "GetAddress", None, GLib.VariantType("(s)"),
                                    Gio.DBusCallFlags.NO_AUTO_START, 1000, None).unpack()[0]
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        connection.close_sync(None)
        return True
    except GLib.Error:
        return False


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "region-demo" and app.childCount > 0:
            return app
    return None


def fresh(accessible):
    """The object with nothing cached, so that what follows is read from the program."""
    accessible.clear_cache()
    return accessible


def dump(accessible, depth=0):
    line = "  " * depth + accessible.getRoleName() + " " + repr(accessible.name)
    if accessible.description:
        line += " description=" + repr(accessible.description)
    try:
        value = accessible.queryValue()
        line += " value=%g range=%g..%g" % (value.currentValue, value.minimumValue,
                                             value.maximumValue)
    except NotImplementedError:
        pass
    print(line)
    for child in accessible:
        dump(child, depth + 1)


def do_action(accessible, preferred):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((names.index(n) for n in preferred if n in names), 0)
    check(action.nActions > 0, "%s offers an action (%s)" % (accessible.name, names))
    action.doAction(index)


def status_line_text(frame):
    """The text of the status line's notification, or None while the window has none."""
    fresh(frame)
    if frame.childCount < 5:
        return None
    status = frame[4]
    if status.getRole() != pyatspi.ROLE_STATUS_BAR or status.childCount != 1:
        return None
    notification = status[0]
    if notification.getRole() != pyatspi.ROLE_NOTIFICATION or notification.childCount != 1:
        return None
    return fresh(notification[0]).name


def main(runtime_dir, program_log):
    program = os.environ["REGION_DEMO"]
    announces = qt_version() >= (6, 8)
    print("Qt %s: the sentence goes out as %s" % (
        os.environ["REGION_DEMO_QT_VERSION"],
        "an announcement" if announces else "a notification in a status line"))
    # The launcher puts its bus's socket in the runtime folder, under a name of its own choosing:
    # a private folder keeps runs side by side apart.
    os.environ["XDG_RUNTIME_DIR"] = runtime_dir
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    wait_for("the accessibility bus", accessibility_bus_ready)
    display = start_x_server()

    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    environment.pop("WAYLAND_DISPLAY", None)
    region_demo = start([program], env=environment, stderr=program_log)

    app = wait_for("the program on the accessibility bus", find_application)
    frame = wait_for("the main window's tree",
                     lambda: app[0] if app[0] is not None and app[0].childCount >= 4 else None)
    print("Tree at start:")
    dump(app)

    check(app.childCount == 1, "the program shows one window")
    check(frame.getRole() == pyatspi.ROLE_FRAME, "the window is a frame")
    check(frame.name == TITLE, "the frame is named by the caption")

    slider, group, check_box, panel = frame[0], frame[1], frame[2], frame[3]
    check(slider.getRole() == pyatspi.ROLE_SLIDER and slider.name == SLIDER_NAME,
          "the slider is named " + SLIDER_NAME)
    value = slider.queryValue()
    check((value.minimumValue, value.maximumValue, value.currentValue) == (-360, 360, 0),
          "the slider shows the range -360..360 at 0")
    check(group.name == GROUP_NAME, "the radio group keeps its caption")
    buttons = [group[i] for i in range(group.childCount)]
    check([b.getRole() for b in buttons] == [pyatspi.ROLE_RADIO_BUTTON] * len(CHOICES)
          and [b.name for b in buttons] == CHOICES, "the seven choices keep their texts")
    check(buttons[0].getState().contains(pyatspi.STATE_CHECKED), "the ellipse is chosen")
    check(check_box.getRole() == pyatspi.ROLE_CHECK_BOX and check_box.name == CHECK_BOX_NAME,
          "the check box keeps its text")
    check(panel.getRole() == pyatspi.ROLE_IMAGE and panel.name == PANEL_NAME,
          "the drawing panel is a picture named " + PANEL_NAME)
    check(fresh(panel).description == AT_START, "the panel describes the start: " + AT_START)

    described_texts = []
    announcements = []

    def on_description(event):
        if event.source == panel:
            described_texts.append(event.source.description)

    def on_announcement(event):
        announcements.append((event.source, event.any_data))

    pyatspi.Registry.registerEventListener(on_description,
                                           "object:property-change:accessible-description")
    pyatspi.Registry.registerEventListener(on_announcement, "object:announcement")
    pump()

    def described(text):
        """The description changed to text, and then the same text was spoken."""
        def probe():
            if text not in described_texts or fresh(panel).description != text:
                return False
            if announces:
                return (panel, text) in announcements
            return status_line_text(frame) == text
        return probe

    value.currentValue = 30
    wait_for("the description at 30 degrees", described(AT_30))
    check(True, "moving the slider to 30 is announced: " + AT_30)

    do_action(check_box, ["Toggle", "Press"])
    wait_for("the description of the whole drawing turning", described(AT_30_WHOLE))
    check(True, "ticking the check box is announced: " + AT_30_WHOLE)

    do_action(buttons[2], ["Toggle", "Check", "Press"])
    wait_for("the description of Union", described(UNION_WHOLE))
    check(fresh(slider).queryValue().currentValue == 0, "choosing Union sets the slider to 0")
    check(True, "choosing Union is announced: " + UNION_WHOLE)
    if announces:
        check(announcements == [(panel, AT_30), (panel, AT_30_WHOLE), (panel, UNION_WHOLE)],
              "the panel announced each of the three sentences once, in turn")
        check(fresh(frame).childCount == 4, "the window has no status line")
    else:
        check(not announcements, "nothing is announced by object:announcement")
        check(fresh(frame).childCount == 5 and frame[4].getRole() == pyatspi.ROLE_STATUS_BAR,
              "the status line follows the window's four controls")

    print("Tree at the end:")
    dump(app)

    # A normal end, which in a sanitizer build also runs the leak check over the bridge's work.
    region_demo.terminate()
    check(region_demo.wait(timeout=20) == 0, "SIGTERM ends the program with exit code 0")


if __name__ == "__main__":
    run(main)
