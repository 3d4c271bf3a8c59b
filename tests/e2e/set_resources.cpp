// Sets the X resources of the display (the root window's RESOURCE_MANAGER property), as xrdb
// does; desktops keep their font resolution there. Usage: set_resources 'Xft.dpi: 144'
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: set_resources RESOURCES\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "set_resources: cannot open the display\n");
        return 1;
    }
    std::string resources = std::string(argv[1]) + "\n";
    XChangeProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "RESOURCE_MANAGER", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
