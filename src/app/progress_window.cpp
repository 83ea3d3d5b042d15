#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>

#include "app/ewaybill_gui.h"
#include "app/window_geometry.h"
#include "platform/window_focus.h"

namespace {

// The visible window: its close button ends the program instead of hiding it.
class ProgressWindow : public QWidget {
  public:
    ProgressWindow(QWidget* root, std::function<void()> on_close)
        : QWidget(root, Qt::Window), on_close_(std::move(on_close)) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        on_close_();  // may delete this window
    }

  private:
    std::function<void()> on_close_;
};

void paint_background(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(app::window_colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

void EWaybillGUI::build_window() {
    Window = new QWidget();
    Window->hide();

    mainwindow = new ProgressWindow(Window, [this] { close_window(); });
    paint_background(mainwindow);
    mainwindow->setWindowTitle(QString::fromStdString("E-Waybill - " + module_name));
    set_window_position();
    mainwindow->setFixedSize(app::window_width, app::window_height);

    progressBar = new QProgressBar(mainwindow);
    progressBar->setObjectName("progressBar");
    progressBar->setOrientation(Qt::Horizontal);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);
    progressBar->setValue(0);

    processingLabel = new QLabel(QStringLiteral("Initializing..."), mainwindow);
    processingLabel->setObjectName("processingLabel");
    paint_background(processingLabel);
    processingLabel->setAlignment(Qt::AlignCenter);
    processingLabel->setFont(QFont(QStringLiteral("Helvetica"), 11));
    processingLabel->setWordWrap(false);

    set_idle_layout();
    mainwindow->show();
}

void EWaybillGUI::raise_window() {
    if (mainwindow == nullptr) {
        return;
    }
    mainwindow->setWindowState(mainwindow->windowState() & ~Qt::WindowMinimized);
    mainwindow->raise();
    mainwindow->activateWindow();
    // Without a window manager the X server may refuse the toolkit's request; see there.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        platform::give_keyboard_to(mainwindow->winId());
    }
    // A window manager that keeps the focus where it is shows the window as wanting attention.
    QApplication::alert(mainwindow);
}

void EWaybillGUI::set_window_position() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect();
    const app::Point origin = app::centred_origin(area.width(), area.height());
    mainwindow->resize(app::window_width, app::window_height);
    mainwindow->move(origin.x, origin.y);
}

namespace {

// The usual width, or the text's own width up to the window's right edge: a long status
// ("Download finished with errors: ...") is shown whole instead of cut at both ends. Wider
// still, it wraps at its blanks within that room.
QSize status_label_size(QLabel& label, int x) {
    const int room = app::window_width - x;
    label.setWordWrap(false);
    const QSize text = label.sizeHint();
    if (text.width() <= room) {
        return {std::max(text.width(), app::status_width), text.height()};
    }
    label.setWordWrap(true);
    return {room, label.heightForWidth(room)};
}

// Where the layout puts the label; a status above the bar that needs more lines than there is
// room for grows upwards, so the bar never covers it.
QRect status_label_rect(QLabel& label, const app::Layout& layout) {
    const QSize size = status_label_size(label, layout.label.x);
    int y = layout.label.y;
    if (layout.label.y < layout.bar.y) {
        y = std::min(y, layout.bar.y - 2 - size.height());
    }
    return {QPoint(layout.label.x, y), size};
}

void place(const app::Layout& layout, QProgressBar* bar, QLabel* label) {
    bar->setGeometry(layout.bar.x, layout.bar.y, app::status_width, bar->sizeHint().height());
    label->setGeometry(status_label_rect(*label, layout));
}

}  // namespace

void EWaybillGUI::show_status_text(const std::string& text) {
    if (processingLabel == nullptr) {
        return;
    }
    processingLabel->setText(QString::fromStdString(text));
    const bool panel = progressBar != nullptr && progressBar->y() == app::panel_layout.bar.y;
    processingLabel->setGeometry(
        status_label_rect(*processingLabel, panel ? app::panel_layout : app::idle_layout));
}

void EWaybillGUI::set_idle_layout() {
    place(app::idle_layout, progressBar, processingLabel);
}

void EWaybillGUI::set_panel_layout() {
    place(app::panel_layout, progressBar, processingLabel);
}
