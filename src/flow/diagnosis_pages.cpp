#include "flow/diagnosis_pages.h"

#include <exception>

#include "flow/browser_holder.h"
#include "platform/environment.h"
#include "settings/diagnostics_setting.h"
#include "webdriver/browser.h"

namespace flow {

DiagnosisPages::DiagnosisPages(BrowserHolder& browser, portal::DiagnosisSaver::WallClock clock)
    : browser_(browser), saver_(std::move(clock)) {}

void DiagnosisPages::save(const std::string& step) {
    try {
        // Read at each save, as config.env may have been loaded since the last one.
        if (!settings::diagnostics_wanted(platform::get_env("SAVE_DIAGNOSTICS"))) {
            return;
        }
        std::vector<std::string> secrets{sources_.password()};
        {
            std::lock_guard lock(mutex_);
            secrets.insert(secrets.end(), typed_secrets_.begin(), typed_secrets_.end());
        }
        const auto driver = browser_.session();
        saver_.save(driver.get(), sources_.folder(), step, secrets);
    } catch (...) {
        // The step's own failure handling goes on as if nothing had been tried.
    }
}

void DiagnosisPages::remember_typed_secret(const std::string& text) {
    std::lock_guard lock(mutex_);
    typed_secrets_.push_back(text);
}

}  // namespace flow
