// Start-up time of the whole program, as a person meets it: from starting the process until
// both its windows are mapped, on a private Xvfb without a window manager. Runs the program
// several times and prints each time and the median.
//
// Usage: startup_bench [POLARCURVE [RUNS]]
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "startup_bench: %s\n", why.c_str());
    std::exit(1);
}

// Starts Xvfb on a display it picks itself (-displayfd) and returns the display's name once
// the server accepts clients.
std::string StartXvfb(pid_t& server) {
    int report[2];
    if (pipe(report) != 0) Fail("no pipe");
    server = fork();
    if (server == 0) {
        close(report[0]);
        std::string fd = std::to_string(report[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(report[1]);
    std::string number;
    char c;
    while (read(report[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(report[0]);
    if (number.empty()) Fail("Xvfb did not start");
    return ":" + number;
}

// The window's title: _NET_WM_NAME as Qt sets it, else WM_NAME.
std::string Title(Display* display, Window window) {
    static Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    for (Atom property : {netName, static_cast<Atom>(XA_WM_NAME)}) {
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 256, False, AnyPropertyType, &type,
                               &format, &items, &left, &data) == Success &&
            data) {
            std::string title(reinterpret_cast<char*>(data), items);
            XFree(data);
            if (format == 8) return title;
        }
    }
    return "";
}

// How many of the wanted titles belong to mapped top-level windows. Without a window
// manager the top-level windows are the root's own children.
int MappedWindows(Display* display, const std::vector<std::string>& titles) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    int found = 0;
    for (const std::string& wanted : titles)
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && Title(display, children[i]) == wanted) {
                ++found;
                break;
            }
        }
    if (children) XFree(children);
    return found;
}

// A window that vanishes between the query and the look at it is no error here.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

double StartOnce(Display* display, const std::string& name, const char* program) {
    const std::vector<std::string> titles = {"Control_Panel", "Polar Curve"};
    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", name.c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double elapsed = -1;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (MappedWindows(display, titles) == 2) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) Fail("the program ended before its windows");
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The next run starts on an empty screen.
    while (MappedWindows(display, titles) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (elapsed < 0) Fail("the windows did not appear within 30 s");
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argc > 1 ? argv[1] : POLARCURVE_PATH;
    int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    pid_t server;
    std::string name = StartXvfb(server);
    Display* display = XOpenDisplay(name.c_str());
    if (!display) Fail("cannot open " + name);
    XSetErrorHandler(IgnoreErrors);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        times.push_back(StartOnce(display, name, program));
        std::printf("start-up run %2d: %7.1f ms\n", run + 1, times.back());
    }
    std::sort(times.begin(), times.end());
    size_t middle = times.size() / 2;
    double median = times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    std::printf("start-up until both windows are mapped: median %.1f ms, min %.1f ms, max %.1f ms "
                "(%d runs, Xvfb, no window manager)\n",
                median, times.front(), times.back(), runs);

    XCloseDisplay(display);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return 0;
}
