// firstmap PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM on the display in DISPLAY and waits for the first window it
// maps on the root (a top-level window: no window manager runs on the bench's
// own display). Prints one line, "WALL_MS CPU_MS WIDTH HEIGHT": the time from
// just before the start to the map, the processor time (user and system, all
// threads) the program had used by then, and the mapped window's size. Then it
// ends the program with SIGTERM (SIGKILL if it outlives a grace period) and
// reaps it. Exits with 1 when the program ends or the time limit passes
// before any window is mapped, 2 on wrong use.
//
// The root's substructure is watched before the program starts, so a map
// cannot come before the watch.

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const double TimeLimitSeconds = 60;
const int GraceMilliseconds = 5000;

double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double monotonicSeconds()
{
    return seconds(CLOCK_MONOTONIC);
}

// The processor time of a running process, all its threads, those that have
// ended included.
double processorSeconds(pid_t pid)
{
    clockid_t clock;
    return clock_getcpuclockid(pid, &clock) == 0 ? seconds(clock) : -1;
}

struct Mapped {
    xcb_window_t window = XCB_NONE;
    double wall = 0;
    double processor = 0;
};

bool watchTopLevelMaps(xcb_connection_t *connection, xcb_window_t root)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection, cookie),
                                                                    &std::free);
    return !error;
}

// The program's output goes to /dev/null: the line of figures is the only
// output of firstmap.
pid_t start(char *argv[], int connectionDescriptor)
{
    const pid_t child = fork();
    if (child == 0) {
        close(connectionDescriptor);
        const int nullDevice = open("/dev/null", O_WRONLY);
        if (nullDevice < 0 || dup2(nullDevice, STDOUT_FILENO) < 0)
            _exit(127);
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    return child;
}

bool hasEnded(pid_t child)
{
    int status = 0;
    return waitpid(child, &status, WNOHANG) == child;
}

// Waits for the first map on the root. The clocks are read as soon as the
// event is in, before anything else is asked of the server.
bool awaitFirstMap(xcb_connection_t *connection, pid_t child, double started, Mapped &mapped, bool &ended)
{
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (monotonicSeconds() - started < TimeLimitSeconds) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool isMap = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            if (isMap) {
                mapped.wall = monotonicSeconds() - started;
                mapped.processor = processorSeconds(child);
                mapped.window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            }
            std::free(event);
            if (isMap)
                return true;
        }
        ended = hasEnded(child);
        if (ended || xcb_connection_has_error(connection))
            return false;
        if (poll(&watched, 1, 100) < 0 && errno != EINTR)
            return false;
    }
    return false;
}

void end(pid_t child)
{
    kill(child, SIGTERM);
    for (int waited = 0; waited < GraceMilliseconds; waited += 10) {
        if (hasEnded(child))
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: firstmap PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "firstmap: cannot connect to the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    if (!watchTopLevelMaps(connection, screens.data->root)) {
        std::fprintf(stderr, "firstmap: cannot watch the root window\n");
        return 1;
    }

    const double started = monotonicSeconds();
    const pid_t child = start(argv + 1, xcb_get_file_descriptor(connection));
    if (child < 0) {
        std::perror("firstmap: fork");
        return 1;
    }
    Mapped mapped;
    bool ended = false;
    const bool seen = awaitFirstMap(connection, child, started, mapped, ended);
    int width = 0;
    int height = 0;
    if (seen) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, mapped.window), nullptr), &std::free);
        if (geometry) {
            width = geometry->width;
            height = geometry->height;
        }
    }
    if (!ended)
        end(child);
    xcb_disconnect(connection);
    if (!seen) {
        std::fprintf(stderr, "firstmap: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%.3f %.3f %d %d\n", mapped.wall * 1000, mapped.processor * 1000, width, height);
    return 0;
}
