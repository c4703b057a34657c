// SPDX-License-Identifier: MIT
// Starts a program on an X server and reports how long it took until its window showed a given
// colour at a given point: the moment its first finished paint reached the screen. Then it
// closes the window as a window manager would and waits for the program to end.
//
//   first-paint-probe WxH X,Y RRGGBB -- program [arguments...]
//
// WxH is the window's size (which tells its window apart from any other), X,Y a point in it and
// RRGGBB the colour expected there. Prints the milliseconds from the start to the paint on
// stdout. Exits 0 when the program painted and then ended with status 0.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto PaintDeadline = std::chrono::seconds(30);
constexpr auto ExitDeadline = std::chrono::seconds(10);
constexpr auto PollInterval = std::chrono::microseconds(500);

// A window can vanish between finding it and reading it; such errors only mean "not yet".
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: first-paint-probe WxH X,Y RRGGBB -- program [arguments...]\n");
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
            std::fprintf(stderr,
                         "first-paint-probe: the program did not end after its window "
                         "was closed; killing it\n");
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(PollInterval);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 6 || std::strcmp(argv[4], "--") != 0)
        return Usage();
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    char end = 0;
    unsigned long rgb = 0;
    if (std::sscanf(argv[1], "%dx%d%c", &width, &height, &end) != 2
        || std::sscanf(argv[2], "%d,%d%c", &x, &y, &end) != 2
        || std::sscanf(argv[3], "%6lx%c", &rgb, &end) != 1 || width <= 0 || height <= 0)
        return Usage();

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first-paint-probe: cannot open the X display \"%s\"\n",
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
        execvp(argv[5], argv + 5);
        std::fprintf(stderr, "first-paint-probe: cannot start %s: %s\n", argv[5],
                     std::strerror(errno));
        _exit(127);
    }

    Window window = 0;
    bool painted = false;
    while (!painted && Clock::now() - start < PaintDeadline) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "first-paint-probe: %s ended before it painted\n", argv[5]);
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
        std::fprintf(stderr,
                     "first-paint-probe: no %06lx at (%d, %d) in a %dx%d window of %s "
                     "within %lld s\n",
                     rgb, x, y, width, height, argv[5],
                     static_cast<long long>(PaintDeadline.count()));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }

    RequestClose(display, window);
    const int status = WaitForExit(child);
    XCloseDisplay(display);

    std::printf("%.2f\n", std::chrono::duration<double, std::milli>(paintedAt - start).count());
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "first-paint-probe: %s did not end with status 0\n", argv[5]);
        return 1;
    }
    return 0;
}
