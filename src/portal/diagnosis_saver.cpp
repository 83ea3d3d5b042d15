#include "portal/diagnosis_saver.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/private_files.h"
#include "portal/diagnosis_files.h"
#include "portal/secret_redaction.h"
#include "webdriver/browser.h"
#include "webdriver/errors.h"

namespace fs = std::filesystem;

namespace portal {

namespace {

// Why nothing was saved; its text goes into the WARNING record.
class NotSaved : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PageCapture {
    std::string source;
    std::string png;
};

// An open alert must stay open for the failing step to handle: any other command would
// have ChromeDriver dismiss it, so the alert is asked about first.
PageCapture capture(webdriver::Browser& browser) {
    try {
        std::optional<std::string> alert;
        try {
            alert = browser.alert_text();
        } catch (const webdriver::NoSuchAlert&) {
        }
        if (alert) {
            throw NotSaved("an alert is open: " + *alert);
        }
        PageCapture page;
        page.source = browser.page_source();
        page.png = browser.page_screenshot_png();
        return page;
    } catch (const NotSaved&) {
        throw;
    } catch (const std::exception& error) {
        throw NotSaved(std::string("the browser did not answer: ") + error.what());
    }
}

[[noreturn]] void cannot_write(const fs::path& path, int error_number) {
    throw NotSaved("cannot write " + path.string() + ": " +
                   std::generic_category().message(error_number));
}

// Created for the owner alone: the page may show GSTINs, names and amounts.
void write_file(const fs::path& path, const std::string& bytes) {
    std::FILE* file = platform::create_private_file(path);
    if (file == nullptr) {
        cannot_write(path, errno);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        const int error_number = errno;
        std::fclose(file);
        cannot_write(path, error_number);
    }
    if (std::fclose(file) != 0) {
        cannot_write(path, errno);
    }
}

// The folder holds the taxpayer's pages: only its owner may enter, also when it was made
// before (by an older version, or by hand).
void make_folder(const fs::path& folder) {
    std::error_code error;
    platform::make_private_folder(folder, error);
    if (error) {
        throw NotSaved("cannot create the folder " + folder.string() + ": " + error.message());
    }
}

}  // namespace

DiagnosisSaver::DiagnosisSaver(WallClock clock)
    : clock_(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {}

std::optional<fs::path> DiagnosisSaver::save(webdriver::Browser* browser, const fs::path& folder,
                                             const std::string& step,
                                             const std::vector<std::string>& secrets) {
    try {
        std::lock_guard lock(mutex_);
        if (browser == nullptr) {
            throw NotSaved("no browser session");
        }
        const PageCapture page = capture(*browser);
        const std::string source = redact_secrets(page.source, secrets);

        make_folder(folder);
        const fs::path stem = diagnosis_file_stem(folder, clock_(), step);
        const fs::path html = fs::path(stem).concat(".html");
        const fs::path png = fs::path(stem).concat(".png");
        try {
            write_file(html, source);
            write_file(png, page.png);
        } catch (const NotSaved&) {
            // Half a pair is not kept.
            std::error_code ignored;
            fs::remove(html, ignored);
            fs::remove(png, ignored);
            throw;
        }
        for (const std::string& failure : keep_newest_diagnosis_files(folder)) {
            spdlog::warn("Could not delete an old diagnosis file: {}", failure);
        }
        spdlog::info("Saved the page for diagnosis: {}", html.string());
        return html;
    } catch (const std::exception& error) {
        spdlog::warn("Could not save the page for diagnosis ({}): {}", step, error.what());
    } catch (...) {
        spdlog::warn("Could not save the page for diagnosis ({}): unknown failure", step);
    }
    return std::nullopt;
}

}  // namespace portal
