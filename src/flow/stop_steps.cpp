/*
 * Ends a step with a status text, to which a net error read from the current browser session adds
 * its reason, and skips the account when the run has several.
 */
#include <spdlog/spdlog.h>

#include <optional>

#include "flow/ewaybill_gui.h"
#include "portal/net_error.h"
#include "webdriver/browser.h"

void EWaybillGUI::stop_with_status(const std::string& text, bool shown) {
    std::optional<std::string> net_error;
    if (const auto driver = browser_.session()) {
        net_error = portal::net_error_of(*driver);
    }
    // A net error is handled before `shown`: a status already on display lacks the reason, so the
    // text is posted again with it.
    if (net_error) {
        const std::string reason = portal::unreachable_portal_text(*net_error);
        spdlog::warn("{}", reason);
        updateStatusAndRaise(text + "\n" + reason);
    } else if (shown) {
        safe_after([this] { window_.raise_window(); });
    } else {
        updateStatusAndRaise(text);
    }
}

void EWaybillGUI::skip_or_stop(const std::string& status, const std::string& reason,
                               const char* diagnosis_step) {
    stop_with_status(status);
    if (diagnosis_step != nullptr) {
        save_page_for_diagnosis(diagnosis_step);
    }
    if (accounts_.several()) {
        skip_account(reason);
    }
}
