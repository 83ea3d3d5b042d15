#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portal/diagnosis_saver.h"

namespace flow {

class BrowserHolder;

// The pages of failed steps: saved into the account's diagnostics folder with the password
// and every captcha and OTP typed in the run blanked out. Any thread.
class DiagnosisPages {
  public:
    // Where the account's pages go and the password in use, asked at each save.
    struct Sources {
        std::function<std::filesystem::path()> folder;
        std::function<std::string()> password;
    };

    DiagnosisPages(BrowserHolder& browser, portal::DiagnosisSaver::WallClock clock);
    void read_from(Sources sources) { sources_ = std::move(sources); }

    // Saves what the browser shows as "{stamp}-{step}.html" and ".png", unless
    // SAVE_DIAGNOSTICS turns saving off; called inside a step's failure handling, it never
    // throws, never pauses and changes nothing else.
    void save(const std::string& step);
    // A captcha, OTP or password as it is typed into the portal, kept out of saved pages.
    void remember_typed_secret(const std::string& text);

  private:
    BrowserHolder& browser_;
    portal::DiagnosisSaver saver_;
    Sources sources_;
    std::mutex mutex_;
    std::vector<std::string> typed_secrets_;
};

}  // namespace flow
