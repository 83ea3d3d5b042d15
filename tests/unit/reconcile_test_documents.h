#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "reconcile/document.h"
#include "reconcile/eway_bill.h"

namespace reconcile::test {

inline constexpr const char* kBuyer = "27AAACB1234C1Z5";
inline constexpr const char* kOther = "29AABCD5678E1Z2";

inline std::chrono::year_month_day april(unsigned day) {
    return std::chrono::year{2024} / std::chrono::April / std::chrono::day{day};
}

inline Document doc(std::string number, std::chrono::year_month_day date, std::string gstin,
                    std::int64_t taxable_paise, std::int64_t total_paise) {
    return {std::move(number), date, std::move(gstin), taxable_paise, total_paise, 0};
}

inline EwayBill bill(std::string ewb_no, Document document, std::string status = "Active",
                     std::optional<std::chrono::year_month_day> generated = std::nullopt) {
    return {std::move(document), std::move(ewb_no), std::move(status), generated};
}

}  // namespace reconcile::test
