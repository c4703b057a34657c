// SPDX-License-Identifier: MIT
// Starts a program on an X server and reports how long it took until its window showed a given
// colour at a given point: the moment its first finished paint reached the screen. Then, if
// asked, it presses keys in the window and times each until the window's picture changes.
// Last it closes the window as a window manager would and waits for the program to end.
//
//   first-paint-probe [--keys N:X,Y,WxH] WxH X,Y RRGGBB -- program [arguments...]
//
// WxH is the window's size (which tells its window apart from any other), X,Y a point in it and
// RRGGBB the colour expected there. With --keys, the probe gives the window the keyboard focus
// and waits until its picture holds still; it presses the Right arrow key once untimed, then N
// times it presses it again, takes the time until the pixels of the rectangle at X,Y of size
// WxH change, releases the key and waits for stillness again. Prints one line on stdout: the
// milliseconds from the start to the first paint, followed by those from each key press to the
// changed picture. Exits 0 when the program painted (and changed on every key) and then ended with
// status 0.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto PaintDeadline = std::chrono::seconds(30);
constexpr auto ExitDeadline = std::chrono::seconds(10);
constexpr auto PollInterval = std::chrono::microseconds(500);
// A key's change that has not reached the screen by then is taken as none.
constexpr auto ChangeDeadline = std::chrono::seconds(5);
// The picture counts as still once it has not changed for this long (focus frames, the
// window's activation and the key's release all paint within a few milliseconds).
constexpr auto StillFor = std::chrono::milliseconds(150);
constexpr auto StillDeadline = std::chrono::seconds(5);
// Finer than PollInterval while a key's change is awaited: each look is one image request.
constexpr auto ChangePollInterval = std::chrono::microseconds(100);

struct Area {
    int X;
    int Y;
    int Width;
    int Height;
};

// A window can vanish between finding it and reading it; such errors only mean "not yet".
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

int Usage()
{
    (void)std::fprintf(stderr,
                       "usage: first-paint-probe [--keys N:X,Y,WxH] WxH X,Y RRGGBB -- "
                       "program [arguments...]\n");
    return 2;
}

Window FindViewableWindow(Display* display, int width, int height)
{
    Window root = DefaultRootWindow(display);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable && attributes.width == width
            && attributes.height == height)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

bool ShowsColour(Display* display, Window window, int x, int y, unsigned long rgb)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel == rgb;
}

// A hash of the pixels of an area of the window; nullopt while the window cannot be read.
std::optional<std::uint64_t> Checksum(Display* display, Window window, const Area& area)
{
    XImage* image = XGetImage(display, window, area.X, area.Y, static_cast<unsigned>(area.Width),
                              static_cast<unsigned>(area.Height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    const int rowBytes = area.Width * image->bits_per_pixel / 8;
    for (int y = 0; y < area.Height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data)
            + std::ptrdiff_t{y} * image->bytes_per_line;
        for (int i = 0; i < rowBytes; ++i)
            hash = (hash ^ row[i]) * 0x100000001B3ull;
    }
    XDestroyImage(image);
    return hash;
}

// Waits until the area has not changed for StillFor; false when it keeps changing.
bool WaitForStillness(Display* display, Window window, const Area& area)
{
    const auto deadline = Clock::now() + StillDeadline;
    std::optional<std::uint64_t> last = Checksum(display, window, area);
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(PollInterval);
        const std::optional<std::uint64_t> now = Checksum(display, window, area);
        if (now != last) {
            last = now;
            since = Clock::now();
        } else if (now && Clock::now() - since >= StillFor) {
            return true;
        }
    }
    return false;
}

// Presses the Right arrow key and returns the milliseconds until the area changed, or a
// negative number when it did not change in time. The key is released afterwards either way.
double TimeKeyToScreen(Display* display, Window window, const Area& area, unsigned int keycode)
{
    const std::optional<std::uint64_t> before = Checksum(display, window, area);
    if (!before)
        return -1.0;
    const auto pressed = Clock::now();
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XFlush(display);
    double ms = -1.0;
    while (Clock::now() - pressed < ChangeDeadline) {
        const std::optional<std::uint64_t> now = Checksum(display, window, area);
        if (now && *now != *before) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
            break;
        }
        std::this_thread::sleep_for(ChangePollInterval);
    }
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XFlush(display);
    return ms;
}

// Gives the window the keyboard focus, then times each of the key presses; empty on failure.
std::vector<double> TimeKeys(Display* display, Window window, int width, int height,
                             const Area& area, int count)
{
    const unsigned int keycode = XKeysymToKeycode(display, XK_Right);
    if (keycode == 0) {
        (void)std::fprintf(stderr, "first-paint-probe: the X server has no Right arrow key\n");
        return {};
    }
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XFlush(display);
    const Area whole{0, 0, width, height};
    std::vector<double> times;
    // The first press is not timed: the first step away from a window's initial picture may
    // change nothing on the screen (region-demo's outlines hide its fill turned by one degree),
    // and the first event from the XTest keyboard makes the server announce a new keyboard.
    for (int i = 0; i <= count; ++i) {
        if (!WaitForStillness(display, window, whole)) {
            (void)std::fprintf(stderr,
                               "first-paint-probe: the window's picture does not hold still\n");
            return {};
        }
        if (i == 0) {
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
            XFlush(display);
            continue;
        }
        const double ms = TimeKeyToScreen(display, window, area, keycode);
        if (ms < 0) {
            (void)std::fprintf(
                stderr,
                "first-paint-probe: the picture at %d,%d,%dx%d did not change within "
                "%lld s of a key press\n",
                area.X, area.Y, area.Width, area.Height,
                static_cast<long long>(ChangeDeadline.count()));
            return {};
        }
        times.push_back(ms);
    }
    return times;
}

void RequestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Waits for the child to end within the deadline; kills it when it does not.
int WaitForExit(pid_t child)
{
    const auto deadline = Clock::now() + ExitDeadline;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        if (Clock::now() > deadline) {
            (void)std::fprintf(stderr,
                               "first-paint-probe: the program did not end after its window "
                               "was closed; killing it\n");
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(PollInterval);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    int keys = 0;
    Area area{};
    char end = 0;
    if (argc > 2 && std::strcmp(argv[1], "--keys") == 0) {
        if (std::sscanf(argv[2], "%d:%d,%d,%dx%d%c", &keys, &area.X, &area.Y, &area.Width,
                        &area.Height, &end)
                != 5
            || keys <= 0 || area.Width <= 0 || area.Height <= 0)
            return Usage();
        argc -= 2;
        argv += 2;
    }
    if (argc < 6 || std::strcmp(argv[4], "--") != 0)
        return Usage();
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    unsigned long rgb = 0;
    if (std::sscanf(argv[1], "%dx%d%c", &width, &height, &end) != 2
        || std::sscanf(argv[2], "%d,%d%c", &x, &y, &end) != 2
        || std::sscanf(argv[3], "%6lx%c", &rgb, &end) != 1 || width <= 0 || height <= 0)
        return Usage();

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        (void)std::fprintf(stderr, "first-paint-probe: cannot open the X display \"%s\"\n",
                           std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("first-paint-probe: fork");
        return 1;
    }
    if (child == 0) {
        // A group of its own, so that a program started through a wrapper (time, env) ends
        // with the wrapper when the probe gives up on it.
        setpgid(0, 0);
        execvp(argv[5], argv + 5);
        (void)std::fprintf(stderr, "first-paint-probe: cannot start %s: %s\n", argv[5],
                           std::strerror(errno));
        _exit(127);
    }
    setpgid(child, child);  // as the child does, whichever runs first

    Window window = 0;
    bool painted = false;
    while (!painted && Clock::now() - start < PaintDeadline) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            (void)std::fprintf(stderr, "first-paint-probe: %s ended before it painted\n", argv[5]);
            return 1;
        }
        if (window == 0)
            window = FindViewableWindow(display, width, height);
        if (window != 0)
            painted = ShowsColour(display, window, x, y, rgb);
        if (!painted)
            std::this_thread::sleep_for(PollInterval);
    }
    const auto paintedAt = Clock::now();
    if (!painted) {
        (void)std::fprintf(stderr,
                           "first-paint-probe: no %06lx at (%d, %d) in a %dx%d window of %s "
                           "within %lld s\n",
                           rgb, x, y, width, height, argv[5],
                           static_cast<long long>(PaintDeadline.count()));
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }

    std::vector<double> keyTimes;
    if (keys > 0) {
        if (area.X < 0 || area.Y < 0 || area.X + area.Width > width
            || area.Y + area.Height > height) {
            (void)std::fprintf(stderr, "first-paint-probe: %d,%d,%dx%d is not inside the window\n",
                               area.X, area.Y, area.Width, area.Height);
            kill(-child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        keyTimes = TimeKeys(display, window, width, height, area, keys);
        if (keyTimes.empty()) {
            kill(-child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
    }

    RequestClose(display, window);
    const int status = WaitForExit(child);
    XCloseDisplay(display);

    std::printf("%.2f", std::chrono::duration<double, std::milli>(paintedAt - start).count());
    for (double ms : keyTimes)
        std::printf(" %.2f", ms);
    std::printf("\n");
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        (void)std::fprintf(stderr, "first-paint-probe: %s did not end with status 0\n", argv[5]);
        return 1;
    }
    return 0;
}
