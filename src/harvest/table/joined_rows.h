#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// Tables read one after the other as one range of rows; the range holds the list of tables,
// not their rows. (Written out rather than as views::join over an owning view, which clang 14
// with libstdc++ 12 refuses.)
class JoinedRows {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = RowView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RowView;

        iterator() = default;
        iterator(const TableRows* const* part, const TableRows* const* end)
            : part_(part), end_(end) {
            if (part_ != end_) {
                row_ = (*part_)->begin();
                settle();
            }
        }

        RowView operator*() const { return *row_; }
        iterator& operator++() {
            ++row_;
            settle();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const {
            return part_ == other.part_ && row_ == other.row_;
        }

      private:
        // Moves past tables whose rows are used up, so an iterator is at a row or at the end,
        // which holds a default row iterator.
        void settle() {
            while (row_ == (*part_)->end()) {
                if (++part_ == end_) {
                    row_ = {};
                    return;
                }
                row_ = (*part_)->begin();
            }
        }

        const TableRows* const* part_ = nullptr;
        const TableRows* const* end_ = nullptr;
        TableRows::iterator row_;
    };

    explicit JoinedRows(std::vector<const TableRows*> parts) : parts_(std::move(parts)) {}

    iterator begin() const { return {parts_.data(), parts_.data() + parts_.size()}; }
    iterator end() const {
        const TableRows* const* stop = parts_.data() + parts_.size();
        return {stop, stop};
    }

  private:
    std::vector<const TableRows*> parts_;
};

inline JoinedRows joined_rows(std::vector<const TableRows*> parts) {
    return JoinedRows(std::move(parts));
}

}  // namespace harvest
