#include "flow/toolkit.h"

#include <spdlog/spdlog.h>
#include <QApplication>
#include <QFont>

#include <cstdlib>

namespace flow {

namespace {

// Qt's notice that it chose its own runtime folder (XDG_RUNTIME_DIR unset, as under
// Xvfb or su) is no fault of the run: it is logged, but not as a warning.
bool is_expected_notice(const QString& text) {
    return text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Qt's own messages become log records too, so standard error holds one format only.
void log_qt_message(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    const std::string message = text.toStdString();
    if (type == QtWarningMsg && is_expected_notice(text)) {
        type = QtInfoMsg;
    }
    switch (type) {
        case QtDebugMsg:
            spdlog::debug("Qt: {}", message);
            break;
        case QtInfoMsg:
            spdlog::info("Qt: {}", message);
            break;
        case QtWarningMsg:
            spdlog::warn("Qt: {}", message);
            break;
        case QtCriticalMsg:
            spdlog::error("Qt: {}", message);
            break;
        case QtFatalMsg:
            spdlog::critical("Qt: {}", message);
            std::abort();
    }
}

// The window's positions were drawn for Helvetica, which Debian does not ship; Liberation
// Sans (fonts-liberation2) has the same character widths. A real Helvetica still wins.
void use_metric_compatible_helvetica() {
    QFont::insertSubstitution(QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"));
}

}  // namespace

std::unique_ptr<QApplication> start_toolkit(int& argc, char** argv) {
    qInstallMessageHandler(&log_qt_message);
    std::unique_ptr<QApplication> made;
    if (QApplication::instance() == nullptr) {
        made = std::make_unique<QApplication>(argc, argv);
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("ewaybill"));
    use_metric_compatible_helvetica();
    return made;
}

}  // namespace flow
