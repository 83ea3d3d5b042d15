#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace harvest {

inline constexpr std::uint32_t kNoCellBounds[1] = {0};

// One row's cell texts, read in place from the storage that holds them (TableRows). A view
// stays valid while that storage lives and is not changed; moving the storage keeps it valid.
class RowView {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        iterator() = default;
        iterator(const char* text, const std::uint32_t* bound) : text_(text), bound_(bound) {}

        std::string_view operator*() const { return {text_ + bound_[0], bound_[-1] - bound_[0]}; }
        iterator& operator++() {
            --bound_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            --bound_;
            return before;
        }
        bool operator==(const iterator& other) const { return bound_ == other.bound_; }

      private:
        const char* text_ = nullptr;
        const std::uint32_t* bound_ = nullptr;
    };

    RowView() = default;
    // The storage keeps a row's cell bounds as size + 1 offsets into text running towards
    // lower addresses: cell i is text [bounds[-i], bounds[-i - 1]).
    RowView(const char* text, const std::uint32_t* bounds, std::size_t size)
        : text_(text), bounds_(bounds), size_(size) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](std::size_t i) const { return *iterator(text_, bounds_ - i); }
    iterator begin() const { return {text_, bounds_}; }
    iterator end() const { return {text_, bounds_ - size_}; }

    // Every cell's text back to back, with nothing between them.
    std::string_view text() const {
        if (size_ == 0) {
            return {};
        }
        return {text_ + bounds_[0], *(bounds_ - size_) - bounds_[0]};
    }

    friend bool operator==(const RowView& a, const RowView& b);

  private:
    const char* text_ = nullptr;
    const std::uint32_t* bounds_ = kNoCellBounds;
    std::size_t size_ = 0;
};

// Receives rows one at a time, as a reader finishes them; the view is valid during the call.
class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual void row(RowView row) = 0;
};

}  // namespace harvest
