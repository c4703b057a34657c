// SPDX-License-Identifier: MIT
// A weston module that gives a headless weston a keyboard and a pointer driven from outside, so
// that an end-to-end test can type and click into a Wayland client the way a user's devices do:
// the events enter the compositor's seat and reach the client as wl_keyboard and wl_pointer
// events, through focus, grabs and key maps as usual. It also tells the test what the compositor
// knows of a client's top-level window, and asks that window to close as a close button would.
//
// Loaded with weston --modules=/path/to/this.so; it listens on the Unix socket that the
// environment variable REGION_DEMO_TEST_SEAT names, one connection at a time. Each request is a
// line, each answer a line:
//
//   key CODE down|up     a key by its evdev code          -> ok
//   button CODE down|up  a pointer button by evdev code   -> ok
//   move X Y             the pointer to a global position -> ok
//   window PID           the top-level window of the client with that process id
//                        -> window X Y WIDTH HEIGHT FOCUSED<TAB>TITLE<TAB>APP-ID, or none
//                        (X, Y: the surface's place; WIDTH, HEIGHT: its size, both in global
//                        coordinates; FOCUSED: 1 when it has this seat's keyboard focus)
//   close PID            send that window xdg_toplevel.close -> ok, or none
//
// Anything else is answered with "error ...". The socket lives in the compositor's private
// runtime folder; whoever can reach it can type into every client, as with any test seat.

#define _GNU_SOURCE  // accept4; NOLINT(bugprone-reserved-identifier): the C library's own switch
#include <libweston/libweston.h>
#include <libweston/version.h>
// weston 11 took the desktop shell's helpers into libweston itself (Debian 13's weston 14; Debian
// 12 has weston 10), and measured global positions in a coordinate type of their own.
#if WESTON_VERSION_MAJOR >= 11
#include <libweston/desktop.h>
#else
#include <libweston-desktop/libweston-desktop.h>
#endif

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Exported by libweston for its input backends; the installed headers leave them out.
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* compositor,
                      const char* seat_name);
void weston_seat_init_pointer(struct weston_seat* seat);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void weston_seat_release(struct weston_seat* seat);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
void notify_button(struct weston_seat* seat, const struct timespec* time, int32_t button,
                   enum wl_pointer_button_state state);
#if WESTON_VERSION_MAJOR >= 11
void notify_motion_absolute(struct weston_seat* seat, const struct timespec* time,
                            struct weston_coord_global pos);
#else
void notify_motion_absolute(struct weston_seat* seat, const struct timespec* time, double x,
                            double y);
#endif
void notify_pointer_frame(struct weston_seat* seat);

struct test_seat {
    struct weston_compositor* compositor;
    struct weston_seat seat;
    int listen_fd;
    int client_fd;
    struct wl_event_source* listen_source;
    struct wl_event_source* client_source;
    char line[4096];
    size_t used;
    char path[sizeof(((struct sockaddr_un*)0)->sun_path)];
    struct wl_listener destroy_listener;
};

static void reply(struct test_seat* ts, const char* text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(ts->client_fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // the test went away; its connection is dropped on the next read
        text += written;
        length -= (size_t)written;
    }
}

static struct weston_desktop_surface* window_of(struct test_seat* ts, long pid,
                                                struct weston_view** view_out)
{
    struct weston_view* view;
    wl_list_for_each(view, &ts->compositor->view_list, link)
    {
        struct weston_surface* surface = view->surface;
        if (!weston_surface_is_desktop_surface(surface))
            continue;
        struct weston_desktop_surface* window = weston_surface_get_desktop_surface(surface);
        if (weston_desktop_surface_get_pid(window) != (pid_t)pid)
            continue;
        if (view_out)
            *view_out = view;
        return window;
    }
    return NULL;
}

static void move_pointer(struct weston_seat* seat, const struct timespec* time, double x, double y)
{
#if WESTON_VERSION_MAJOR >= 11
    struct weston_coord_global pos = {.c = {.x = x, .y = y}};
    notify_motion_absolute(seat, time, pos);
#else
    notify_motion_absolute(seat, time, x, y);
#endif
}

// The view's place in global coordinates, whole pixels.
static void view_position(struct weston_view* view, int* x, int* y)
{
#if WESTON_VERSION_MAJOR >= 11
    struct weston_coord_global pos = weston_view_get_pos_offset_global(view);
    *x = (int)pos.c.x;
    *y = (int)pos.c.y;
#else
    *x = (int)view->geometry.x;
    *y = (int)view->geometry.y;
#endif
}

static int parse_state(const char* word, int* down)
{
    if (strcmp(word, "down") == 0)
        *down = 1;
    else if (strcmp(word, "up") == 0)
        *down = 0;
    else
        return 0;
    return 1;
}

// Titles are the client's own text; tabs and line breaks in them would break the answer's
// fields, so they are shown as blanks.
static void append_field(char* out, size_t size, const char* text)
{
    size_t at = strlen(out);
    for (; text && *text && at + 1 < size; ++text)
        out[at++] = (*text == '\t' || *text == '\n' || *text == '\r') ? ' ' : *text;
    out[at] = '\0';
}

static void handle_request(struct test_seat* ts, char* request)
{
    char word[16], state_word[8];
    long a = 0, b = 0;
    double x = 0, y = 0;
    int down = 0;
    struct timespec now;
    weston_compositor_get_time(&now);

    if (sscanf(request, "key %ld %7s", &a, state_word) == 2 && parse_state(state_word, &down)) {
        notify_key(&ts->seat, &now, (uint32_t)a,
                   down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
                   STATE_UPDATE_AUTOMATIC);
        reply(ts, "ok\n");
    } else if (sscanf(request, "button %ld %7s", &a, state_word) == 2
               && parse_state(state_word, &down)) {
        notify_button(&ts->seat, &now, (int32_t)a,
                      down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        notify_pointer_frame(&ts->seat);
        reply(ts, "ok\n");
    } else if (sscanf(request, "move %lf %lf", &x, &y) == 2) {
        move_pointer(&ts->seat, &now, x, y);
        notify_pointer_frame(&ts->seat);
        reply(ts, "ok\n");
    } else if (sscanf(request, "%15s %ld", word, &b) == 2
               && (strcmp(word, "window") == 0 || strcmp(word, "close") == 0)) {
        struct weston_view* view = NULL;
        struct weston_desktop_surface* window = window_of(ts, b, &view);
        if (!window) {
            reply(ts, "none\n");
        } else if (strcmp(word, "close") == 0) {
            weston_desktop_surface_close(window);
            reply(ts, "ok\n");
        } else {
            struct weston_surface* surface = weston_desktop_surface_get_surface(window);
            struct weston_keyboard* keyboard = weston_seat_get_keyboard(&ts->seat);
            char answer[2048];
            int x = 0, y = 0;
            view_position(view, &x, &y);
            (void)snprintf(answer, sizeof answer, "window %d %d %d %d %d\t", x, y, surface->width,
                           surface->height, keyboard && keyboard->focus == surface ? 1 : 0);
            append_field(answer, sizeof answer - 2, weston_desktop_surface_get_title(window));
            strcat(answer, "\t");  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): room kept
            append_field(answer, sizeof answer - 2, weston_desktop_surface_get_app_id(window));
            strcat(answer, "\n");  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): room kept
            reply(ts, answer);
        }
    } else {
        reply(ts, "error unknown request\n");
    }
}

static void drop_client(struct test_seat* ts)
{
    if (ts->client_source)
        wl_event_source_remove(ts->client_source);
    ts->client_source = NULL;
    if (ts->client_fd >= 0)
        close(ts->client_fd);
    ts->client_fd = -1;
    ts->used = 0;
}

static int on_client(int fd, uint32_t mask, void* data)
{
    struct test_seat* ts = data;
    (void)mask;
    ssize_t count = read(fd, ts->line + ts->used, sizeof ts->line - 1 - ts->used);
    if (count < 0 && errno == EINTR)
        return 0;
    if (count <= 0) {
        drop_client(ts);
        return 0;
    }
    ts->used += (size_t)count;
    ts->line[ts->used] = '\0';
    char* end;
    while (ts->client_fd >= 0 && (end = strchr(ts->line, '\n')) != NULL) {
        *end = '\0';
        handle_request(ts, ts->line);
        size_t rest = ts->used - (size_t)(end + 1 - ts->line);
        memmove(ts->line, end + 1, rest + 1);
        ts->used = rest;
    }
    if (ts->used == sizeof ts->line - 1) {
        reply(ts, "error request too long\n");
        drop_client(ts);
    }
    return 0;
}

static int on_connection(int fd, uint32_t mask, void* data)
{
    struct test_seat* ts = data;
    (void)mask;
    int client = accept4(fd, NULL, NULL, SOCK_CLOEXEC);
    if (client < 0)
        return 0;
    drop_client(ts);  // one driver at a time: a new one replaces the old
    ts->client_fd = client;
    ts->client_source = wl_event_loop_add_fd(wl_display_get_event_loop(ts->compositor->wl_display),
                                             client, WL_EVENT_READABLE, on_client, ts);
    return 0;
}

static void on_compositor_destroy(struct wl_listener* listener, void* data)
{
    struct test_seat* ts = wl_container_of(listener, ts, destroy_listener);
    (void)data;
    wl_list_remove(&ts->destroy_listener.link);
    drop_client(ts);
    if (ts->listen_source)
        wl_event_source_remove(ts->listen_source);
    close(ts->listen_fd);
    unlink(ts->path);
    weston_seat_release(&ts->seat);
    free(ts);
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[])
{
    (void)argc;
    (void)argv;
    const char* path = getenv("REGION_DEMO_TEST_SEAT");
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    if (!path || !*path || strlen(path) >= sizeof address.sun_path) {
        weston_log("test seat: REGION_DEMO_TEST_SEAT must name a socket path shorter than %zu\n",
                   sizeof address.sun_path);
        return -1;
    }

    struct test_seat* ts = zalloc(sizeof *ts);
    if (!ts)
        return -1;
    ts->compositor = compositor;
    ts->client_fd = -1;
    // Both hold the path, whose length was checked against the smaller.
    strcpy(ts->path, path);          // NOLINT(clang-analyzer-security.insecureAPI.strcpy)
    strcpy(address.sun_path, path);  // NOLINT(clang-analyzer-security.insecureAPI.strcpy)

    ts->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ts->listen_fd < 0 || bind(ts->listen_fd, (struct sockaddr*)&address, sizeof address) != 0
        || listen(ts->listen_fd, 1) != 0) {
        weston_log("test seat: cannot listen on %s: %s\n", path, strerror(errno));
        if (ts->listen_fd >= 0)
            close(ts->listen_fd);
        free(ts);
        return -1;
    }

    weston_seat_init(&ts->seat, compositor, "test-seat");
    weston_seat_init_pointer(&ts->seat);
    if (weston_seat_init_keyboard(&ts->seat, NULL) < 0) {
        weston_log("test seat: no keyboard map\n");
        weston_seat_release(&ts->seat);
        close(ts->listen_fd);
        unlink(path);
        free(ts);
        return -1;
    }

    ts->listen_source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display),
                                             ts->listen_fd, WL_EVENT_READABLE, on_connection, ts);
    ts->destroy_listener.notify = on_compositor_destroy;
    wl_signal_add(&compositor->destroy_signal, &ts->destroy_listener);
    weston_log("test seat: listening on %s\n", path);
    return 0;
}
