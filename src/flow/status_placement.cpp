/*
 * Measures the status text unwrapped and, if it is too wide, again wrapped, then derives the
 * label's rectangle from that size and the bar's position.
 */
#include "flow/status_placement.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace flow {

namespace {

QSize status_label_size(QLabel& label, int x) {
    const int room = window_width - x;
    label.setWordWrap(false);
    const QSize text = label.sizeHint();
    if (text.width() <= room) {
        return {std::max(text.width(), status_width), text.height()};
    }
    label.setWordWrap(true);
    return {room, label.heightForWidth(room)};
}

QRect status_label_rect(QLabel& label, const Layout& layout) {
    const QSize size = status_label_size(label, layout.label.x);
    int y = layout.label.y;
    // Only a label above the bar is moved, keeping 2 pixels free between them. In idle_layout a
    // text 60 high starts at min(45, 95 - 2 - 60) = 33, one 20 high stays at 45.
    if (layout.label.y < layout.bar.y) {
        y = std::min(y, layout.bar.y - 2 - size.height());
    }
    return {QPoint(layout.label.x, y), size};
}

}  // namespace

void place_status(const Layout& layout, QProgressBar& bar, QLabel& label) {
    bar.setGeometry(layout.bar.x, layout.bar.y, status_width, bar.sizeHint().height());
    label.setGeometry(status_label_rect(label, layout));
}

void place_status_label(const Layout& layout, QLabel& label) {
    label.setGeometry(status_label_rect(label, layout));
}

}  // namespace flow
