#include "store/cell_encoding.h"

#include <charconv>
#include <string_view>

#include "store/store_error.h"

namespace store {

namespace {

void append_number(QByteArray& out, std::size_t number) {
    char digits[24];
    // Twenty digits hold any size_t, with room left for the colon.
    char* const end = std::to_chars(digits, digits + sizeof digits - 1, number).ptr;
    *end = ':';
    out.append(digits, static_cast<qsizetype>(end + 1 - digits));
}

// Reads "<digits>:" at the front of rest and moves past it.
std::size_t take_number(std::string_view& rest) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc{} || end == rest.data() + rest.size() || *end != ':') {
        throw StoreError("a recorded row is damaged");
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    return number;
}

// Fills the open row with the cells of the row at the front of rest and moves past them; a
// damaged row is dropped whole.
void take_cells(std::string_view& rest, harvest::TableRows& into) {
    try {
        const std::size_t count = take_number(rest);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t size = take_number(rest);
            if (size > rest.size()) {
                throw StoreError("a recorded row is damaged");
            }
            into.start_cell();
            into.append_to_cell(rest.substr(0, size));
            into.end_cell(0, size);
            rest.remove_prefix(size);
        }
    } catch (const StoreError&) {
        into.drop_open_row();
        throw;
    }
}

std::string_view view_of(const QByteArray& value) {
    return {value.constData(), static_cast<std::size_t>(value.size())};
}

}  // namespace

void append_cells(QByteArray& out, harvest::RowView row) {
    append_number(out, row.size());
    for (const std::string_view cell : row) {
        append_number(out, cell.size());
        out.append(cell.data(), static_cast<qsizetype>(cell.size()));
    }
}

QByteArray encode_cells(harvest::RowView row) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(row.text().size() + 4 * row.size() + 4));
    append_cells(out, row);
    return out;
}

void decode_cells(const QByteArray& value, harvest::TableRows& into) {
    std::string_view rest = view_of(value);
    take_cells(rest, into);
    if (!rest.empty()) {
        into.drop_open_row();
        throw StoreError("a recorded row is damaged");
    }
    into.end_row();
}

void decode_rows(const QByteArray& block, harvest::TableRows& into) {
    std::string_view rest = view_of(block);
    do {
        take_cells(rest, into);
        into.end_row();
    } while (!rest.empty());
}

}  // namespace store
