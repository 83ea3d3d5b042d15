/*
 * Builds each status text and bar value on the calling thread with the Sources functions, then
 * posts the finished result to the window, so those functions run on whichever thread reports.
 */
#include "flow/reporter.h"

#include <utility>

#include "flow/progress_window.h"

namespace flow {

Reporter::Reporter(ProgressWindow& window, std::function<void(const std::string&)> on_status,
                   std::function<void(int)> on_progress)
    : window_(window), on_status_(std::move(on_status)), on_progress_(std::move(on_progress)) {}

void Reporter::updateStatus(const std::string& step_text) {
    // With several accounts the status names the account above the step.
    const std::string title = sources_.heading ? sources_.heading() : std::string();
    std::string text = title.empty() ? step_text : title + "\n" + step_text;
    if (sources_.lines_below) {
        text += sources_.lines_below();
    }
    // The text is moved into the closure, so the posted task owns it after this call returns.
    // `this` is captured as a bare pointer, so the reporter has to outlive the tasks it posts.
    window_.post([this, text = std::move(text)] {
        window_.show_status_text(text);
        if (on_status_) {
            on_status_(text);
        }
    });
}

void Reporter::updateStatusAndRaise(const std::string& text) {
    updateStatus(text);
    window_.post([this] { window_.raise_window(); });
}

void Reporter::updateProgressBar(int account_value) {
    const int value = sources_.bar_value ? sources_.bar_value(account_value) : account_value;
    window_.post([this, value] {
        window_.show_progress(value);
        if (on_progress_) {
            on_progress_(value);
        }
    });
}

}  // namespace flow
