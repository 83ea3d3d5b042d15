/*
 * Prepares what a run needs: the accounts from login3.txt, the current account's fields, a date
 * check and the browser settings. load_credentials first resets the fields through
 * apply_account_fields, then fills the account list and begins with account 0. A missing or
 * unreadable file ends in an error dialog and end_process(1), while check_run_dates only shows a
 * status and returns false, leaving the rest to its caller.
 */
#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <system_error>

#include "app/ewaybill_gui.h"
#include "harvest/output/date_text.h"
#include "platform/environment.h"
#include "settings/config_env.h"
#include "settings/driver_search.h"
#include "settings/run_file.h"
#include "settings/run_line.h"
#include "settings/today.h"

// Starts from blank texts and today's dates, then overwrites them only with fields that are not
// empty, so nothing carries over from the account before. A record without dates therefore covers
// today alone.
void EWaybillGUI::apply_account_fields(const settings::RunLine& record) {
    module_name.clear();
    username.clear();
    password.clear();
    from_date_str = settings::today_text();
    to_date_str = settings::today_text();
    // Matched to record.fields by index, so this order must stay that of the run line's fields.
    std::string* members[] = {&module_name, &username, &password, &from_date_str, &to_date_str};
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        if (!record.fields[i].empty()) {
            *members[i] = record.fields[i];
        }
    }
}

void EWaybillGUI::load_credentials() {
    accounts.clear();
    apply_account_fields({});

    const std::filesystem::path path = output_dir / "login3.txt";
    // With an error code, exists() returns false instead of throwing, so a path that cannot be
    // checked also gets the missing-file dialog.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        spdlog::error("login3.txt not found at {}", path.string());
        show_error_dialog("Error",
                          "Configuration file 'login3.txt' is missing!\n\nPlease make sure it "
                          "exists at:\n" +
                              path.string());
        end_process(1);
        return;
    }
    try {
        const auto lines = settings::parse_run_file(settings::read_text_file(path));
        // One account keeps its date check at the start of the flow, with its own status.
        if (lines.size() > 1) {
            settings::check_account_dates(lines, settings::today());
        }
        for (const settings::AccountLine& line : lines) {
            accounts.push_back(line.run_line);
        }
        begin_account(0);
        if (several_accounts()) {
            spdlog::info("Loaded from login3.txt: {} accounts", accounts.size());
        } else {
            spdlog::info("Loaded from login3.txt: Module={}, User={}", module_name, username);
        }
    } catch (const std::exception& e) {
        spdlog::error("Error reading login3.txt: {}", e.what());
        show_error_dialog(
            "Error", std::string("Failed to read 'login3.txt'!\n\nError details: ") + e.what());
        end_process(1);
    }
}

bool EWaybillGUI::check_run_dates() {
    const auto from = harvest::parse_date_text(from_date_str);
    const auto to = harvest::parse_date_text(to_date_str);
    if (!from || !to) {
        updateStatusAndRaise("Invalid Date Format in login3.txt! Use DD/MM/YYYY");
        return false;
    }
    // Both values are known to be present here. Equal dates pass, as a run may cover one day.
    if (*from > *to) {
        updateStatusAndRaise("The first date is after the last date in login3.txt");
        return false;
    }
    return true;
}

void EWaybillGUI::resolve_browser_settings() {
    settings::load_config_env(output_dir / "config.env");
    chrome_driver_path = settings::find_chrome_driver(program_folder, &platform::get_env);
    headless = settings::headless_from(platform::get_env("DEBUG_HEADLESS"));
}
