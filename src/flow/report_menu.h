#pragma once

#include <string>

namespace portal {
class Pauser;
}
namespace webdriver {
class Browser;
}

namespace flow {

class BrowserHolder;
class DiagnosisPages;

// The portal's menus: the main menu, and a family's report page through the Reports menu.
// Flow threads only; it keeps no state of its own.
class ReportMenu {
  public:
    ReportMenu(BrowserHolder& browser, portal::Pauser& pauser, DiagnosisPages& diagnosis);

    // The family's report page, from the main menu, in up to two walks. Throws
    // harvest::SessionEnded when the portal shows its login page instead, and what a menu that
    // cannot be clicked throws.
    void open_report_page(const std::string& direction);
    // The harvest starts from the main menu, so a reports page goes there first; a failure is
    // only logged, as the harvest opens the main menu again for each family.
    void leave_reports_page(webdriver::Browser& driver, const std::string& lowered_address);

  private:
    // A walk that a dialog or a slow page got in the way of is made again.
    static constexpr int menu_walks = 2;
    void walk_to_report_page(webdriver::Browser& driver, const std::string& direction);
    void open_main_menu(webdriver::Browser& driver);

    BrowserHolder& browser_;
    portal::Pauser& pauser_;
    DiagnosisPages& diagnosis_;
};

}  // namespace flow
