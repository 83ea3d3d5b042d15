// Reads a rectangle of a window from the X server and prints how many of its
// pixels differ from the window's light blue, then a hash of the rectangle, so
// a test can tell whether a panel stands there and whether its picture changed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s WINDOW_ID X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const auto width = static_cast<unsigned>(std::atoi(argv[4]));
    const auto height = static_cast<unsigned>(std::atoi(argv[5]));
    XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "cannot read the window\n");
        XCloseDisplay(display);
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
    XCloseDisplay(display);
    return 0;
}
