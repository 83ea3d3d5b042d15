/*
 * Compares the header of one date chunk with that of a neighbouring chunk and words the difference
 * as a record. column_change_record picks the neighbour from the stored answers, column_change
 * runs lacking_in once in each direction, and column_change_text writes the parts that are not
 * empty. The answers are only read, so the chunk must be stored before it is compared.
 */
#include "harvest/column_change.h"
#include "platform/quoted_list.h"

#include <algorithm>

namespace harvest {

namespace {

// The names of `from` that `other` lacks, each occurrence of a name counted on its own.
std::vector<std::string> lacking_in(RowView from, RowView other) {
    std::vector<std::string_view> left(other.begin(), other.end());
    std::vector<std::string> names;
    for (const std::string_view name : from) {
        const auto match = std::find(left.begin(), left.end(), name);
        if (match == left.end()) {
            names.emplace_back(name);
        } else {
            // Each match is used up, so repeats are counted: with A, A, B in from and A, B in
            // other, the second A finds nothing left and is reported.
            left.erase(match);
        }
    }
    return names;
}

std::string quoted_list(const std::vector<std::string>& names) {
    platform::QuotedList list;
    for (const std::string& name : names) {
        list.add(name);
    }
    return list.text();
}

}  // namespace

ColumnChange column_change(RowView before, RowView after) {
    return {lacking_in(after, before), lacking_in(before, after)};
}

std::string column_change_text(std::string_view direction, const DateChunk& chunk,
                               const ColumnChange& change) {
    std::string text = "Report columns changed in " + std::string(direction) + " from " +
                       chunk.start + " to " + chunk.end + ":";
    if (!change.added.empty()) {
        text += " added " + quoted_list(change.added);
    }
    if (!change.missing.empty()) {
        text += std::string(change.added.empty() ? "" : ";") + " missing " +
                quoted_list(change.missing);
    }
    return text;
}

std::optional<std::string> column_change_record(const ChunkAnswers& answers, ChunkPlace place) {
    const RowView header = answers.header_with_rows(place);
    if (header.empty()) {
        return std::nullopt;
    }
    RowView neighbour;
    // The test comes before the decrement, so chunk 0 skips this loop and chunk 3 tries 2, 1 and
    // 0, stopping at the first header found.
    for (std::size_t c = place.chunk; c-- > 0 && neighbour.empty();) {
        neighbour = answers.header_with_rows({place.family, c});
    }
    for (std::size_t c = place.chunk + 1; c < answers.chunks().size() && neighbour.empty(); ++c) {
        neighbour = answers.header_with_rows({place.family, c});
    }
    if (neighbour.empty()) {
        return std::nullopt;
    }
    // The neighbour is passed as before even when it is a later chunk, so added means present in
    // this chunk and absent from the neighbour.
    const ColumnChange change = column_change(neighbour, header);
    if (change.empty()) {
        return std::nullopt;
    }
    return column_change_text(answers.families().at(place.family), answers.chunks().at(place.chunk),
                              change);
}

}  // namespace harvest
