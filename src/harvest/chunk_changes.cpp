#include "harvest/chunk_changes.h"
#include "platform/character_codes.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>

namespace harvest {

namespace {

constexpr std::size_t kBillNumberDigits = 12;

std::string_view cell_of(RowView row, std::size_t column) {
    // A row shorter than the header reads as empty in the columns it lacks.
    return column < row.size() ? row[column] : std::string_view{};
}

struct SharedColumn {
    std::string_view name;
    std::size_t before = 0;
    std::size_t after = 0;
};

// The columns both headers hold, in the new header's order, the k-th use of a name matched to
// the k-th use in the other.
std::vector<SharedColumn> shared_columns(RowView before, RowView after) {
    std::vector<bool> taken(before.size(), false);
    std::vector<SharedColumn> shared;
    for (std::size_t a = 0; a < after.size(); ++a) {
        for (std::size_t b = 0; b < before.size(); ++b) {
            if (!taken[b] && before[b] == after[a]) {
                taken[b] = true;
                shared.push_back({after[a], b, a});
                break;
            }
        }
    }
    return shared;
}

// For an answer compared with nothing: its own columns.
std::vector<SharedColumn> own_columns(RowView header) {
    std::vector<SharedColumn> columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        columns.push_back({header[i], i, i});
    }
    return columns;
}

bool is_bill_number(std::string_view text) {
    return text.size() == kBillNumberDigits &&
           std::all_of(text.begin(), text.end(), platform::is_ascii_digit);
}

// Whether every filled cell of the column is a bill number; counts the filled cells.
bool only_bill_numbers(const std::vector<RowView>& rows, std::size_t column, std::size_t& filled) {
    for (const RowView row : rows) {
        const std::string_view text = cell_of(row, column);
        if (text.empty()) {
            continue;
        }
        if (!is_bill_number(text)) {
            return false;
        }
        ++filled;
    }
    return true;
}

std::optional<SharedColumn> key_column(const std::vector<SharedColumn>& columns,
                                       const std::vector<RowView>& before,
                                       const std::vector<RowView>& after) {
    for (const SharedColumn& column : columns) {
        if (names_bill_number(column.name)) {
            return column;
        }
    }
    for (const SharedColumn& column : columns) {
        std::size_t filled = 0;
        if (only_bill_numbers(before, column.before, filled) &&
            only_bill_numbers(after, column.after, filled) && filled > 0) {
            return column;
        }
    }
    return std::nullopt;
}

using RowKey = std::vector<std::string_view>;

RowKey row_key(RowView row, const std::vector<SharedColumn>& columns,
               const std::optional<SharedColumn>& key, bool in_before) {
    const auto place = [in_before](const SharedColumn& c) {
        return in_before ? c.before : c.after;
    };
    if (key) {
        return {cell_of(row, place(*key))};
    }
    RowKey cells;
    cells.reserve(columns.size());
    for (const SharedColumn& column : columns) {
        cells.push_back(cell_of(row, place(column)));
    }
    return cells;
}

std::string joined(const RowKey& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        text += (i == 0 ? "" : " | ");
        text += cells[i];
    }
    return text;
}

std::vector<RowView> rows_of(const TableRows& rows) {
    return {rows.begin(), rows.end()};
}

// How the rows of two answers are compared: by these columns, paired by the key column's text
// or, without one, by the whole row.
struct Comparison {
    const std::vector<SharedColumn>& columns;
    std::optional<SharedColumn> key;

    RowKey row_key(RowView row, bool in_before) const {
        return harvest::row_key(row, columns, key, in_before);
    }
    std::string ewb_no(const RowKey& row) const { return key ? std::string(row.front()) : ""; }
};

// The earlier rows of each key in order, and how many of them are paired so far.
struct Occurrences {
    std::vector<std::size_t> rows;
    std::size_t paired = 0;
};

// Each new row: new when no earlier row of its key is left, otherwise paired with the first
// one left and, with a key column, one line per column whose text differs.
void add_new_and_changed_rows(const Comparison& comparison, const std::vector<RowView>& old_rows,
                              const std::vector<RowView>& new_rows,
                              std::vector<ChunkChange>& changes, std::vector<bool>& paired) {
    std::map<RowKey, Occurrences> earlier;
    for (std::size_t i = 0; i < old_rows.size(); ++i) {
        earlier[comparison.row_key(old_rows[i], true)].rows.push_back(i);
    }
    for (const RowView row : new_rows) {
        const RowKey this_key = comparison.row_key(row, false);
        const std::string ewb_no = comparison.ewb_no(this_key);
        const auto match = earlier.find(this_key);
        if (match == earlier.end() || match->second.paired == match->second.rows.size()) {
            changes.push_back(
                {ewb_no, ChangeKind::added, {}, {}, comparison.key ? "" : joined(this_key)});
            continue;
        }
        const std::size_t old_index = match->second.rows[match->second.paired++];
        paired[old_index] = true;
        if (!comparison.key) {
            continue;  // whole rows pair only when equal
        }
        for (const SharedColumn& column : comparison.columns) {
            const std::string_view was = cell_of(old_rows[old_index], column.before);
            const std::string_view is = cell_of(row, column.after);
            if (was != is) {
                changes.push_back({ewb_no, ChangeKind::changed, std::string(column.name),
                                   std::string(was), std::string(is)});
            }
        }
    }
}

// The earlier rows left unpaired, in their order.
void add_gone_rows(const Comparison& comparison, const std::vector<RowView>& old_rows,
                   const std::vector<bool>& paired, std::vector<ChunkChange>& changes) {
    for (std::size_t i = 0; i < old_rows.size(); ++i) {
        if (paired[i]) {
            continue;
        }
        const RowKey old_key = comparison.row_key(old_rows[i], true);
        changes.push_back({comparison.ewb_no(old_key),
                           ChangeKind::gone,
                           {},
                           comparison.key ? "" : joined(old_key),
                           {}});
    }
}

}  // namespace

std::string_view change_kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::added:
            return "new";
        case ChangeKind::changed:
            return "changed";
        case ChangeKind::gone:
            return "gone";
    }
    return {};
}

bool names_bill_number(std::string_view header) {
    std::string squashed;
    for (const char c : header) {
        if (c >= 'A' && c <= 'Z') {
            squashed += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            squashed += c;
        }
    }
    for (const std::string_view name : {std::string_view("ewb"), std::string_view("ewaybill")}) {
        const std::size_t at = squashed.find(name);
        if (at != std::string::npos && squashed.find("no", at + name.size()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<ChunkChange> chunk_changes(ChunkAnswer before, ChunkAnswer after) {
    const std::vector<RowView> old_rows = rows_of(before.rows);
    const std::vector<RowView> new_rows = rows_of(after.rows);
    // An answer without rows says nothing of the columns: the other's own are used.
    const std::vector<SharedColumn> columns = old_rows.empty() ? own_columns(after.header)
                                              : new_rows.empty()
                                                  ? own_columns(before.header)
                                                  : shared_columns(before.header, after.header);
    if (columns.empty() && !old_rows.empty() && !new_rows.empty()) {
        // Headers with no name in common: no row can be compared, so all are new or gone.
        const TableRows none;
        std::vector<ChunkChange> changes = chunk_changes({RowView{}, none}, after);
        std::vector<ChunkChange> gone = chunk_changes(before, {RowView{}, none});
        changes.insert(changes.end(), gone.begin(), gone.end());
        return changes;
    }
    const Comparison comparison{columns, key_column(columns, old_rows, new_rows)};
    std::vector<ChunkChange> changes;
    std::vector<bool> paired(old_rows.size(), false);
    add_new_and_changed_rows(comparison, old_rows, new_rows, changes, paired);
    add_gone_rows(comparison, old_rows, paired, changes);
    return changes;
}

}  // namespace harvest
