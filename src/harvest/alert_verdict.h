#pragma once

#include <string_view>

namespace harvest {

// What the portal's alert after Go means for the attempt.
enum class AlertVerdict {
    no_record,    // the period holds nothing: stop, answer the no-record marker
    retry_range,  // the date range was refused: type the dates again
    other,        // anything else: the alert is accepted and the export goes on
};

// The no-record test comes first, so "no data ... more than" is a no-record answer.
AlertVerdict classify_alert_after_go(std::string_view alert_text);

}  // namespace harvest
