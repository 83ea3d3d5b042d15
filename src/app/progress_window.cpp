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
// ("Download finished with errors: ...") is shown whole instead of cut at both ends.
QSize status_label_size(const QLabel& label, int x) {
    const QSize text = label.sizeHint();
    return {std::clamp(text.width(), app::status_width, app::window_width - x), text.height()};
}

void place(const app::Layout& layout, QProgressBar* bar, QLabel* label) {
    bar->setGeometry(layout.bar.x, layout.bar.y, app::status_width, bar->sizeHint().height());
    label->setGeometry(
        QRect(QPoint(layout.label.x, layout.label.y), status_label_size(*label, layout.label.x)));
}

}  // namespace

void EWaybillGUI::show_status_text(const std::string& text) {
    if (processingLabel == nullptr) {
        return;
    }
    processingLabel->setText(QString::fromStdString(text));
    processingLabel->resize(status_label_size(*processingLabel, processingLabel->x()));
}

void EWaybillGUI::set_idle_layout() {
    place(app::idle_layout, progressBar, processingLabel);
}

void EWaybillGUI::set_panel_layout() {
    place(app::panel_layout, progressBar, processingLabel);
}
