#pragma once

namespace flow {

inline constexpr int window_width = 600;
inline constexpr int window_height = 220;
inline constexpr int status_width = 420;
inline constexpr const char* window_colour = "#ADD8E6";

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Top-left corner that centres the window: half the screen less half the
// window, truncated toward zero (so it may be negative on a small screen).
constexpr Point centred_origin(int screen_width, int screen_height) {
    // W/2 - 600/2 equals (W - 600)/2, and integer division truncates toward zero.
    return {(screen_width - window_width) / 2, (screen_height - window_height) / 2};
}

// Where the progress bar and the status line stand.
struct Layout {
    Point bar;
    Point label;
};
inline constexpr Layout idle_layout{{90, 95}, {90, 45}};
inline constexpr Layout panel_layout{{90, 155}, {90, 185}};

}  // namespace flow
