#pragma once

#include <chrono>
#include <string>

namespace settings {

// The local date, from the clock at each call: what an empty date of the run file stands for.
std::chrono::year_month_day today();
// The same as "DD/MM/YYYY".
std::string today_text();

}  // namespace settings
