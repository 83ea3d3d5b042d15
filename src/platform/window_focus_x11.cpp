/*
 * Hands the X input focus to a window over a brief connection of its own to the display. It finds
 * the root window of the default screen, looks there for a window manager's mark, and sends the
 * focus request only when there is none. A failed connection or a missing screen ends in a quiet
 * return.
 */
#include "platform/window_focus.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The iterator's rem counts the screens left, the current one included, so a number past the last
// screen ends at 0 and answers no window instead of reading beyond the list.
xcb_window_t root_window(xcb_connection_t* connection, int screen_number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// An EWMH window manager names its check window on the root window.
bool window_manager_runs(xcb_connection_t* connection, xcb_window_t root) {
    constexpr const char* check_name = "_NET_SUPPORTING_WM_CHECK";
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(check_name)),
                            check_name),
            nullptr),
        &std::free);
    // The atom was asked for only if it exists, so none here means that no client has ever used
    // the name.
    if (!atom || atom->atom == xcb_atom_t{XCB_ATOM_NONE}) {
        return false;
    }
    const ReplyPtr<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) > 0;
}

}  // namespace

void give_keyboard_to(std::uintptr_t native_window) {
    int screen_number = 0;
    const Connection connection(xcb_connect(nullptr, &screen_number));
    // xcb_connect does not answer null: a failed connection is an object too, which the closer
    // must still release.
    if (xcb_connection_has_error(connection.get()) != 0) {
        return;
    }
    const xcb_window_t root = root_window(connection.get(), screen_number);
    if (root == xcb_window_t{XCB_WINDOW_NONE} || window_manager_runs(connection.get(), root)) {
        return;
    }
    // The server's own time, unlike the toolkit's last event time, is never older than the
    // browser's focus change. A window not yet viewable answers an error, which is dropped.
    const xcb_void_cookie_t request =
        xcb_set_input_focus_checked(connection.get(), XCB_INPUT_FOCUS_PARENT,
                                    static_cast<xcb_window_t>(native_window), XCB_CURRENT_TIME);
    // Waits until the server has handled the request, so the connection does not close before
    // that. The result is null on success, which free() accepts.
    std::free(xcb_request_check(connection.get(), request));
}

}  // namespace platform
