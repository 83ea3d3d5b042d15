#include "flow/chunk_export.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "flow/browser_holder.h"
#include "flow/diagnosis_pages.h"
#include "harvest/alert_verdict.h"
#include "harvest/download_mark.h"
#include "harvest/download_wait.h"
#include "harvest/export_page.h"
#include "harvest/reader/export_reader.h"
#include "harvest/session_ended.h"
#include "platform/home_folder.h"
#include "portal/one_script_press.h"
#include "portal/page_answer.h"
#include "portal/page_primitives.h"
#include "portal/pauser.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"
#include "webdriver/wait.h"

namespace fs = std::filesystem;
using harvest::TableResult;

namespace flow {

namespace {

using std::chrono::seconds;

webdriver::ElementRef wait_present(webdriver::Browser& driver, const portal::Pauser& pauser,
                                   const char* xpath) {
    return portal::wait_up_to(driver, pauser, seconds(10))
        .until(webdriver::presence_of_element_located(webdriver::Locator::xpath(xpath)));
}

// Old exports in the data folder would be taken for the new one; one that cannot be
// deleted stays where it is.
void clear_old_exports(const fs::path& data_folder) {
    std::error_code ignored;
    for (const auto& file : harvest::look_into(data_folder).exports) {
        fs::remove(file.path, ignored);
    }
}

// Whether the page is the portal's login page; a page that cannot be read is not, and an open
// alert is the step's own answer, left for the step to read.
bool shows_login_page(webdriver::Browser& driver) {
    try {
        driver.alert_text();
        return false;
    } catch (const std::exception&) {
    }
    try {
        return portal::is_login_page(driver);
    } catch (const std::exception&) {
        return false;
    }
}

// Waiting for the page, a look into the two folders costs no round trip to the browser.
constexpr std::chrono::milliseconds download_poll{5};
// A file usually lands within a few hundredths of a second of the click; only a late one makes
// the program ask the page whether the portal answered with its login page instead.
constexpr std::chrono::milliseconds download_late{100};

// Waiting for the page, a script clicks the export button where the browser lets a script's
// click download, else it finds the button clickable and scrolls it into view for the driver's
// click; with fixed pauses, and where the page does not allow it, the driver's wait and a
// pause do.
void click_export(webdriver::Browser& driver, portal::Pauser& pauser, bool script_downloads) {
    if (!pauser.fixed_pauses()) {
        if (script_downloads) {
            const portal::PressAnswer pressed =
                portal::press_in_one_script(driver, {}, harvest::export_button_xpath());
            if (pressed.pressed) {
                return;
            }
        } else if (const auto button =
                       portal::clickable_in_one_script(driver, harvest::export_button_xpath())) {
            driver.click(*button);
            return;
        }
        spdlog::debug("The Export control is waited for step by step");
    }
    const auto button = portal::wait_up_to(driver, pauser, seconds(10))
                            .until(webdriver::element_to_be_clickable(
                                webdriver::Locator::xpath(harvest::export_button_xpath())));
    driver.execute_script(portal::scroll_into_view_script,
                          nlohmann::json::array({webdriver::Browser::element_arg(button)}));
    pauser.settle(0.3, portal::already_answered("the Export control"));
    driver.click(button);
}

// Clicks the export button and answers the file it produced.
fs::path export_and_download(webdriver::Browser& driver, portal::Pauser& pauser,
                             const harvest::DownloadFolders& folders, bool script_downloads) {
    // Files already in ~/Downloads belong to the user, not to this click.
    std::vector<harvest::FileStamp> before = harvest::look_into(folders.downloads).exports;
    const harvest::DownloadMark mark(folders.data_folder);  // a kill leaves it for the next run
    // A session the portal has ended answers Export with its login page, not a file. A browser
    // that cannot say meets the download wait, which has its own answer for it.
    const auto session_check = [&driver] {
        if (shows_login_page(driver)) {
            throw harvest::SessionEnded{};
        }
    };
    click_export(driver, pauser, script_downloads);
    const bool waits = !pauser.fixed_pauses();
    if (!waits) {
        session_check();
    }
    spdlog::info("Clicked 'Export to Excel' button. Waiting for download...");
    return harvest::wait_for_download(
        folders, std::move(before), pauser.clock(), pauser.waits().download_limit,
        waits ? download_poll : pauser.poll_interval(),
        waits ? harvest::LateLook{download_late, session_check} : harvest::LateLook{});
}

// What the page answered Go with, in one look: its dates and result, the login page, the
// portal's "no record" text and the export button.
portal::PageState read_go_answer(webdriver::Browser& driver) {
    return portal::read_page_state(
        driver, {harvest::from_date_xpath, harvest::to_date_xpath, harvest::answered_go_xpath(),
                 harvest::no_record_xpath, harvest::export_button_xpath()});
}

// Waiting for the page, the dates are filled and Go pressed in one script where the page allows
// it; otherwise, and with fixed pauses, field by field and through the driver's click.
portal::PageAnswer press_go(webdriver::Browser& driver, portal::Pauser& pauser,
                            const std::string& start_dt, const std::string& end_dt) {
    if (!pauser.fixed_pauses()) {
        portal::PressAnswer pressed;
        try {
            pressed = portal::press_in_one_script(
                driver, {{harvest::from_date_xpath, start_dt}, {harvest::to_date_xpath, end_dt}},
                portal::xpath_union(harvest::go_button_xpaths()), harvest::result_area_xpath());
        } catch (const webdriver::UnexpectedAlertOpen& error) {
            // Only the click can have opened it, the inputs' scripts open none: Go's answer,
            // which the driver has closed to report it.
            return portal::PageAnswer::after_press(
                driver, pauser, portal::alert_text_of(error.what()).value_or(""));
        }
        if (pressed.pressed) {
            return portal::PageAnswer::after_press(driver, pauser, std::nullopt);
        }
        spdlog::debug("Go is pressed step by step: {}", pressed.refused);
    }
    const auto from_field = wait_present(driver, pauser, harvest::from_date_xpath);
    const auto to_field = wait_present(driver, pauser, harvest::to_date_xpath);
    portal::safe_fill(driver, pauser, from_field, start_dt, true);
    portal::safe_fill(driver, pauser, to_field, end_dt, true);
    portal::PageAnswer answer(driver, pauser, harvest::result_area_xpath());
    portal::find_and_click(driver, pauser, harvest::go_button_xpaths(), 10);
    return answer;
}

// Go has been answered once the page that was there has gone and the new one has loaded
// with the chunk's dates and a result; an alert answers it too. `seen` keeps the last look.
portal::PageAnswer click_go(webdriver::Browser& driver, portal::Pauser& pauser,
                            const std::string& start_dt, const std::string& end_dt,
                            std::optional<portal::PageState>& seen) {
    portal::PageAnswer answer = press_go(driver, pauser, start_dt, end_dt);
    answer.settle(4, "Go", [&] {
        // A marked page tells in the same look whether it has gone.
        if (!answer.marked() && !answer.page_gone()) {
            return false;
        }
        seen = read_go_answer(driver);
        return (!answer.marked() || seen->gone) && seen->ready &&
               ((seen->from == start_dt && seen->to == end_dt && seen->result) || seen->login);
    });
    return answer;
}

// A page that answers "no record" in its text instead of an alert, and offers no export.
bool shows_no_record(const portal::PageState& page) {
    return page.first_match && !page.second_match;
}

// An alert left open before the attempt is dismissed; true when there was one.
bool dismiss_alert_at_start(webdriver::Browser& driver, int n) {
    const portal::AlertAnswer alert = portal::accept_open_alert(driver);
    if (alert.text) {
        spdlog::warn("Dismissed unexpected alert at start of attempt {}: {}", n, *alert.text);
        return true;
    }
    if (portal::is_unreachable_browser(alert.error)) {
        throw BrowserLost{};
    }
    return false;
}

// Fills the dates, clicks Go and reads what it answered; nothing when the portal refused the
// range, which the next attempt enters again.
std::optional<TableResult> fetch_chunk(portal::Pauser& pauser, webdriver::Browser& driver, int n,
                                       const std::string& start_dt, const std::string& end_dt,
                                       const harvest::DownloadFolders& folders,
                                       bool script_downloads) {
    std::optional<portal::PageState> seen;
    portal::PageAnswer go_answer = click_go(driver, pauser, start_dt, end_dt, seen);

    const portal::AlertAnswer answer = go_answer.take_alert();
    if (answer.text) {
        spdlog::warn("Alert detected after clicking Go (attempt {}): {}", n, *answer.text);
        const auto verdict = harvest::classify_alert_after_go(*answer.text);
        if (verdict == harvest::AlertVerdict::no_record) {
            spdlog::info("No records found alert. Aborting extraction for this period.");
            return TableResult::no_record();
        }
        if (verdict == harvest::AlertVerdict::retry_range) {
            spdlog::info("Retrying date inputs...");
            pauser.settle(1, portal::page_ready(driver, "the alert"));
            return std::nullopt;
        }
    } else if (portal::is_unreachable_browser(answer.error)) {
        throw BrowserLost{};
    } else {
        // The look that saw Go answered saw the page as it is now; the fixed pause saw none.
        const portal::PageState page = seen && seen->ready ? *seen : read_go_answer(driver);
        if (page.login) {
            throw harvest::SessionEnded{};
        }
        if (shows_no_record(page)) {
            spdlog::info("No records found on the page. Aborting extraction for this period.");
            return TableResult::no_record();
        }
    }

    clear_old_exports(folders.data_folder);
    const fs::path file = export_and_download(driver, pauser, folders, script_downloads);
    spdlog::info("Successfully downloaded Excel file: {}", file.string());
    TableResult table = harvest::read_export_file(file);
    std::error_code ignored;
    fs::remove(file, ignored);
    return table;
}

// A failed attempt: its record, the alert it left, and its page for diagnosis.
void after_failed_attempt(portal::Pauser& pauser, DiagnosisPages& diagnosis,
                          webdriver::Browser* driver, int n, const std::exception& error) {
    spdlog::error("Error extracting table details (attempt {}): {}", n, error.what());
    if (portal::is_unreachable_browser(error.what())) {
        throw BrowserLost{};
    }
    if (driver != nullptr && shows_login_page(*driver)) {
        throw harvest::SessionEnded{};
    }
    if (driver != nullptr) {
        const portal::AlertAnswer alert = portal::accept_open_alert(*driver);
        if (alert.text) {
            spdlog::warn("Handled alert in exception block (attempt {}): {}", n, *alert.text);
            try {
                pauser.settle(1, portal::page_ready(*driver, "the alert"));
            } catch (const std::exception&) {
                // The next attempt meets the page as it is.
            }
        }
    }
    diagnosis.save(harvest::is_download_time_out(error) ? "download" : "chunk");
}

}  // namespace

ChunkExport::ChunkExport(BrowserHolder& browser, portal::Pauser& pauser, DiagnosisPages& diagnosis)
    : browser_(browser), pauser_(pauser), diagnosis_(diagnosis) {}

TableResult ChunkExport::fetch(const std::string& start_dt, const std::string& end_dt,
                               const fs::path& data_folder) {
    const harvest::DownloadFolders folders{data_folder, platform::home_folder() / "Downloads"};
    for (int n = 1; n <= harvest::attempts_per_chunk; ++n) {
        const auto driver = browser_.session();
        const bool alert_at_start = driver && dismiss_alert_at_start(*driver, n);
        try {
            if (!driver) {
                throw std::runtime_error("No browser session");
            }
            if (alert_at_start) {
                pauser_.settle(1, portal::page_ready(*driver, "the alert"));
            }
            if (auto result = fetch_chunk(pauser_, *driver, n, start_dt, end_dt, folders,
                                          browser_.downloads_on_script_clicks())) {
                return std::move(*result);
            }
        } catch (const std::exception& error) {
            after_failed_attempt(pauser_, diagnosis_, driver.get(), n, error);
        }
    }
    // Every attempt failed or had its date range refused.
    return TableResult::failed();
}

}  // namespace flow
