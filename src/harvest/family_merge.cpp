#include "harvest/family_merge.h"

#include <iterator>

namespace harvest {

void FamilyMerge::add(TableResult result) {
    if (result.kind != TableResult::Kind::table || result.rows.empty()) {
        return;
    }
    if (header_.empty()) {
        header_ = std::move(result.header);
    }
    if (rows_.empty()) {
        rows_ = std::move(result.rows);
        return;
    }
    rows_.insert(rows_.end(), std::make_move_iterator(result.rows.begin()),
                 std::make_move_iterator(result.rows.end()));
}

}  // namespace harvest
