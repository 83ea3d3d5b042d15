/*
 * Keeps one slot for each pair of family and date chunk and answers questions about the slots by
 * walking them in chunk order. A slot starts as waiting; answer moves it to fetched or failed, and
 * reset_failed puts failed ones back to waiting, so that pending lists them again. The order in
 * which answers arrive therefore does not show in what header, row_parts and part_headers return.
 */
#include "harvest/chunk_answers.h"

#include <stdexcept>
#include <utility>

namespace harvest {

ChunkAnswers::ChunkAnswers(std::vector<std::string> families, std::vector<DateChunk> chunks)
    : families_(std::move(families)), chunks_(std::move(chunks)) {
    // Every family gets a slot for each chunk here, and neither size changes afterwards, which is
    // why at can check a place against answers_ and chunks_ alone.
    answers_.resize(families_.size());
    for (auto& family : answers_) {
        family.resize(chunks_.size());
    }
}

const ChunkAnswers::Answer& ChunkAnswers::at(ChunkPlace place) const {
    if (place.family >= answers_.size() || place.chunk >= chunks_.size()) {
        throw std::out_of_range("no such date chunk in the harvest");
    }
    return answers_[place.family][place.chunk];
}

void ChunkAnswers::answer(ChunkPlace place, TableResult result) {
    at(place);  // checks the place
    Answer& answer = answers_[place.family][place.chunk];
    // The state is read from the result before the result is moved from below. A place answered
    // again has its old state and result replaced.
    answer.state = result.is_failed() ? State::failed : State::fetched;
    // Kept until the files are written, over a year of chunks: only what the rows use.
    result.header.shrink_to_fit();
    result.rows.shrink_to_fit();
    answer.result = std::move(result);
}

ChunkAnswers::State ChunkAnswers::state(ChunkPlace place) const {
    return at(place).state;
}

std::vector<ChunkPlace> ChunkAnswers::failed() const {
    std::vector<ChunkPlace> places;
    for (std::size_t f = 0; f < answers_.size(); ++f) {
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            if (answers_[f][c].state == State::failed) {
                places.push_back({f, c});
            }
        }
    }
    return places;
}

std::vector<std::size_t> ChunkAnswers::pending(std::size_t family) const {
    std::vector<std::size_t> chunks;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        // Failed chunks are left out; they are listed here only after reset_failed.
        if (at({family, c}).state == State::waiting) {
            chunks.push_back(c);
        }
    }
    return chunks;
}

std::size_t ChunkAnswers::pending_count() const {
    std::size_t count = 0;
    for (std::size_t f = 0; f < answers_.size(); ++f) {
        count += pending(f).size();
    }
    return count;
}

std::size_t ChunkAnswers::reset_failed() {
    std::size_t count = 0;
    for (auto& family : answers_) {
        for (Answer& answer : family) {
            if (answer.state == State::failed) {
                // The whole slot is replaced, so the failed result goes along with its state.
                answer = Answer{};
                ++count;
            }
        }
    }
    return count;
}

std::vector<DateChunk> ChunkAnswers::lacking(std::size_t family) const {
    std::vector<DateChunk> lacking;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        if (at({family, c}).state != State::fetched) {
            lacking.push_back(chunks_[c]);
        }
    }
    return lacking;
}

bool ChunkAnswers::has_rows(std::size_t family) const {
    return !row_parts(family).empty();
}

namespace {

// The one test shared by header, header_with_rows, part_headers and row_parts. It keeps
// part_headers and row_parts the same length, with entry i of both from the same chunk. A table
// with a header but no rows does not pass, so its header is not reported.
bool has_data_rows(const TableResult& result) {
    return result.kind == TableResult::Kind::table && !result.rows.empty();
}

}  // namespace

RowView ChunkAnswers::header(std::size_t family) const {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const TableResult& result = at({family, c}).result;
        if (has_data_rows(result)) {
            return result.header_row();
        }
    }
    return {};
}

RowView ChunkAnswers::header_with_rows(ChunkPlace place) const {
    const TableResult& result = at(place).result;
    return has_data_rows(result) ? result.header_row() : RowView{};
}

std::vector<RowView> ChunkAnswers::part_headers(std::size_t family) const {
    std::vector<RowView> headers;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const TableResult& result = at({family, c}).result;
        if (has_data_rows(result)) {
            headers.push_back(result.header_row());
        }
    }
    return headers;
}

std::vector<const TableRows*> ChunkAnswers::row_parts(std::size_t family) const {
    std::vector<const TableRows*> parts;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const TableResult& result = at({family, c}).result;
        if (has_data_rows(result)) {
            // A pointer into the slot, not a copy: answering that chunk again replaces what it
            // points at.
            parts.push_back(&result.rows);
        }
    }
    return parts;
}

}  // namespace harvest
