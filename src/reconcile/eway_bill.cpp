#include "reconcile/eway_bill.h"

#include "platform/ascii_case.h"

namespace reconcile {

bool is_cancelled_or_rejected(std::string_view status) {
    const std::string lowered = platform::ascii_lower(status);
    return lowered.find("cancel") != std::string::npos ||
           lowered.find("reject") != std::string::npos;
}

}  // namespace reconcile
