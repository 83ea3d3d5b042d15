// What the whole-program tests do to a window through the X server, since the test
// display runs no window manager:
//   close WINDOW_ID                 the close request a window manager's close button sends
//   probe WINDOW_ID X Y WIDTH HEIGHT  how many pixels of the rectangle differ from the
//                                   window's light blue, then a hash of the rectangle
//   stack                           the shown top-level windows, one id a line, bottom
//                                   first: the root's children come in stacking order
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s close WINDOW_ID\n       %s probe WINDOW_ID X Y WIDTH HEIGHT\n"
                 "       %s stack\n",
                 self, self, self);
    return 2;
}

int close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return sent != 0 ? 0 : 1;
}

int probe_window(Display* display, Window window, char** rectangle) {
    const int x = std::atoi(rectangle[0]);
    const int y = std::atoi(rectangle[1]);
    const auto width = static_cast<unsigned>(std::atoi(rectangle[2]));
    const auto height = static_cast<unsigned>(std::atoi(rectangle[3]));
    XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "cannot read the window\n");
        return 1;
    }
    constexpr unsigned long light_blue = 0xADD8E6;
    unsigned long differing = 0;
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            const unsigned long pixel =
                XGetPixel(image, static_cast<int>(column), static_cast<int>(row)) & 0xFFFFFF;
            if (pixel != light_blue) {
                ++differing;
            }
            hash = (hash ^ pixel) * 1099511628211ULL;
        }
    }
    std::printf("%lu %016llx\n", differing, static_cast<unsigned long long>(hash));
    XDestroyImage(image);
    return 0;
}

int print_stack(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        std::fprintf(stderr, "cannot read the window tree\n");
        return 1;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            std::printf("%lu\n", children[i]);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage(argv[0]);
    }
    const std::string_view command = argv[1];
    const bool closing = command == "close" && argc == 3;
    const bool probing = command == "probe" && argc == 7;
    const bool stacking = command == "stack" && argc == 2;
    if (!closing && !probing && !stacking) {
        return usage(argv[0]);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    int status = 0;
    if (stacking) {
        status = print_stack(display);
    } else {
        const Window window = std::strtoul(argv[2], nullptr, 0);
        status = closing ? close_window(display, window) : probe_window(display, window, argv + 3);
    }
    XCloseDisplay(display);
    return status;
}
