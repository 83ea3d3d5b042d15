/*
 * Gathers chunk answers into one table; an answer without data rows leaves header and rows
 * untouched.
 */
#include "harvest/family_merge.h"

#include <utility>

namespace harvest {

void FamilyMerge::add(TableResult result) {
    if (result.kind != TableResult::Kind::table || result.rows.empty()) {
        return;
    }
    if (header_.empty()) {
        header_ = std::move(result.header);
    }
    rows_.append(std::move(result.rows));
}

}  // namespace harvest
