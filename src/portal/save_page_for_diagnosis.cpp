#include <exception>

#include "app/ewaybill_gui.h"
#include "platform/environment.h"
#include "portal/diagnosis_saver.h"
#include "settings/diagnostics_setting.h"
#include "webdriver/browser.h"

void EWaybillGUI::save_page_for_diagnosis(const std::string& step) {
    try {
        // Read at each save, as config.env may have been loaded since the last one.
        if (!settings::diagnostics_wanted(platform::get_env("SAVE_DIAGNOSTICS"))) {
            return;
        }
        std::vector<std::string> secrets{password};
        {
            std::lock_guard lock(typed_secrets_mutex_);
            secrets.insert(secrets.end(), typed_secrets_.begin(), typed_secrets_.end());
        }
        const auto driver = session();
        diagnosis_saver_->save(driver.get(), data_dir() / "diagnostics", step, secrets);
    } catch (...) {
        // The step's own failure handling goes on as if nothing had been tried.
    }
}

void EWaybillGUI::remember_typed_secret(const std::string& text) {
    std::lock_guard lock(typed_secrets_mutex_);
    typed_secrets_.push_back(text);
}
