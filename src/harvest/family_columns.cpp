/*
 * Merges the differing headers of a family's chunks into one file header and works out where each
 * chunk's cells go under it. merge_columns makes two passes: the first collects the columns of all
 * headers, the second builds the maps. The maps have to wait, because a later header can still
 * insert columns and shift positions.
 */
#include "harvest/family_columns.h"

#include <algorithm>

namespace harvest {

namespace {

// A column by its name and the number of earlier columns of that name in its header.
struct ColumnKey {
    std::string_view name;
    std::size_t occurrence = 0;
    bool operator==(const ColumnKey&) const = default;
};

// Qty, Tax, Tax gives (Qty, 0), (Tax, 0), (Tax, 1), so the repeated names stay apart.
std::vector<ColumnKey> keys_of(RowView header) {
    std::vector<ColumnKey> keys;
    keys.reserve(header.size());
    for (const std::string_view name : header) {
        const auto earlier = std::count_if(keys.begin(), keys.end(),
                                           [&](const ColumnKey& key) { return key.name == name; });
        keys.push_back({name, static_cast<std::size_t>(earlier)});
    }
    return keys;
}

bool same_cells(RowView a, RowView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Answers keys.size() when the key is absent.
std::size_t position_of(const std::vector<ColumnKey>& keys, const ColumnKey& key) {
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

// With file A, B, D and header A, C, D: A sets after to 1, C goes in at 1, and the file becomes A,
// C, B, D.
void add_new_columns(std::vector<ColumnKey>& file, RowView header) {
    std::size_t after = 0;  // where the next new column goes: after the one before it
    for (const ColumnKey& key : keys_of(header)) {
        const std::size_t at = position_of(file, key);
        if (at == file.size()) {
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(after), key);
            ++after;
        } else {
            after = at + 1;
        }
    }
}

// Every key of the header must already be in file, or the write to source would fall outside it.
// File A, C, B, D and header A, B, D give 0, kNone, 1, 2.
ColumnMap map_to(const std::vector<ColumnKey>& file, RowView header) {
    std::vector<std::uint32_t> source(file.size(), ColumnMap::kNone);
    const std::vector<ColumnKey> keys = keys_of(header);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        source[position_of(file, keys[i])] = static_cast<std::uint32_t>(i);
    }
    return ColumnMap(std::move(source), keys.size());
}

}  // namespace

// With that map, a row of 5 cells is 4 + (5 - 3) = 6 wide. A row of 2 cells drops D, whose source
// 2 is past its end, and is 3 wide.
std::size_t ColumnMap::width(RowView row) const {
    if (row.size() >= own_width_) {
        return source_.size() + (row.size() - own_width_);
    }
    std::size_t width = source_.size();
    while (width > 0 && (source_[width - 1] == kNone || source_[width - 1] >= row.size())) {
        --width;
    }
    return width;
}

// The column must be below width(row), as cells beyond the header are read without a check.
std::string_view ColumnMap::cell(RowView row, std::size_t column) const {
    if (column >= source_.size()) {
        return row[own_width_ + (column - source_.size())];
    }
    const std::uint32_t from = source_[column];
    return from != kNone && from < row.size() ? row[from] : std::string_view{};
}

bool FamilyColumns::uniform() const {
    return std::none_of(maps.begin(), maps.end(), [](const auto& map) { return map.has_value(); });
}

FamilyColumns merge_columns(std::span<const RowView> headers) {
    std::vector<ColumnKey> file;
    const RowView* last = nullptr;
    for (const RowView& header : headers) {
        // Most chunks repeat the header before them.
        if (last == nullptr || !same_cells(*last, header)) {
            add_new_columns(file, header);
            last = &header;
        }
    }

    FamilyColumns columns;
    for (const ColumnKey& key : file) {
        columns.header.push_back(key.name);
    }
    for (const RowView& header : headers) {
        const bool as_is =
            header.empty() ||
            std::equal(header.begin(), header.end(), columns.header.begin(), columns.header.end());
        if (as_is) {
            // An empty optional stands for rows that need no mapping.
            columns.maps.emplace_back();
        } else if (!columns.maps.empty() && columns.maps.back() && same_cells(header, *last)) {
            // last is now the header of the previous chunk, so its map can be copied instead of
            // built again.
            columns.maps.push_back(columns.maps.back());
        } else {
            columns.maps.emplace_back(map_to(file, header));
        }
        last = &header;
    }
    return columns;
}

}  // namespace harvest
