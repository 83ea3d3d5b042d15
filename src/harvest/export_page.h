#pragma once

#include <string>
#include <vector>

namespace harvest {

// The report page's date inputs, Go button and export button.
inline constexpr const char* from_date_xpath =
    "//input[not(@type='hidden') and (@id='ctl00_ContentPlaceHolder1_txtDate' or "
    "contains(@id, 'from') or contains(@id, 'From') or contains(@name, 'from') or "
    "(contains(@class, 'datepicker') and not(contains(@class, 'datepicker1'))))]";
inline constexpr const char* to_date_xpath =
    "//input[not(@type='hidden') and (@id='ctl00_ContentPlaceHolder1_txtDate1' or "
    "contains(@id, 'to') or contains(@id, 'To') or (contains(@name, 'to') and "
    "not(contains(@name, 'token'))) or contains(@class, 'datepicker1'))]";

const std::vector<std::string>& go_button_xpaths();
// Both kinds of export button as one union, waited for as one.
const std::string& export_button_xpath();

// The report's grid, as ASP.NET's GridView names it.
inline constexpr const char* result_table_xpath =
    "//table[contains(@id, 'Grid') or contains(@id, 'grid') or contains(@id, 'gv')]";
// The portal's no-record answer written into the page rather than in an alert.
inline constexpr const char* no_record_xpath =
    "//*[not(self::script) and (contains(text(), 'No Record') or contains(text(), 'No record') "
    "or contains(text(), 'No Data') or contains(text(), 'No data'))]";
// What Go replaces: the grid or the no-record answer (the Export control may stand outside).
const std::string& result_area_xpath();
// What shows that Go has been answered: the grid, the Export control or the no-record answer.
const std::string& answered_go_xpath();

inline constexpr int attempts_per_chunk = 3;

}  // namespace harvest
