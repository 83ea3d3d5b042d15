/*
 * Holds the longer XPath expressions for the report page's controls and answers. The wider ones
 * are joined from the narrower with the XPath union sign, so a change to the grid, no-record or
 * export expression carries through to answered_go_xpath.
 */
#include "harvest/export_page.h"

namespace harvest {

const std::vector<std::string>& go_button_xpaths() {
    // Here contains(., ...) reads a button's whole text, nested elements included.
    static const std::vector<std::string> xpaths{
        "//input[@id='btnGo' or @id='btnsubmit' or @type='submit']",
        "//button[contains(., 'Go') or contains(., 'Submit')]",
        "//input[@value='Go']",
    };
    return xpaths;
}

const std::string& export_button_xpath() {
    static const std::string xpath =
        "//input[@id='btnExport' or @id='btnexcel' or contains(@id, 'Export') or "
        "contains(@id, 'Excel') or @value='Export to Excel' or contains(@value, 'Excel')]"
        " | "
        "//button[contains(@id, 'Export') or contains(@id, 'Excel') or "
        "contains(text(), 'Excel') or contains(text(), 'Export')]";
    return xpath;
}

// Built at the first call and kept until the program ends, so the reference stays valid.
const std::string& result_area_xpath() {
    static const std::string xpath = std::string(result_table_xpath) + " | " + no_record_xpath;
    return xpath;
}

const std::string& answered_go_xpath() {
    static const std::string xpath = result_area_xpath() + " | " + export_button_xpath();
    return xpath;
}

}  // namespace harvest
