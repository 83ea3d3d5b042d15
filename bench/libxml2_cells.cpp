/*
 * Counts the table cells of an HTML file and the bytes of text inside them by streaming it through
 * libxml2's push parser. The read loop feeds blocks to the parser, which calls the three handlers
 * as it meets tags and text, so no tree is built. The handlers share one State through the context
 * pointer: a cell's start tag opens the text count and its end tag closes it.
 */
#include "libxml2_cells.h"

#include <libxml/HTMLparser.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

struct State {
    // A flag, not a depth: it is only ever 0 or 1, so a nested cell's end tag also stops the
    // counting for the cell around it.
    CellCount count;
    int depth_in_cell = 0;
};

bool is_cell(const xmlChar* name) {
    const char* n = reinterpret_cast<const char*>(name);
    return std::strcmp(n, "td") == 0 || std::strcmp(n, "th") == 0;
}

void on_start(void* context, const xmlChar* name, const xmlChar** /*attributes*/) {
    auto* state = static_cast<State*>(context);
    if (is_cell(name)) {
        ++state->count.cells;
        state->depth_in_cell = 1;
    }
}

void on_end(void* context, const xmlChar* name) {
    auto* state = static_cast<State*>(context);
    if (is_cell(name)) {
        state->depth_in_cell = 0;
    }
}

void on_characters(void* context, const xmlChar* /*text*/, int size) {
    auto* state = static_cast<State*>(context);
    if (state->depth_in_cell) {
        state->count.text_bytes += static_cast<std::size_t>(size);
    }
}

}  // namespace

CellCount count_cells_with_libxml2(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    htmlSAXHandler sax{};
    sax.startElement = on_start;
    sax.endElement = on_end;
    sax.characters = on_characters;
    State state;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> parser(
        htmlCreatePushParserCtxt(&sax, &state, nullptr, 0, path.c_str(), XML_CHAR_ENCODING_UTF8),
        &htmlFreeParserCtxt);
    htmlCtxtUseOptions(parser.get(), HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    std::vector<char> buffer(1 << 18);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        htmlParseChunk(parser.get(), buffer.data(), static_cast<int>(n), 0);
    }
    // The empty chunk with the terminate flag ends the document, so input the parser still held
    // back reaches the handlers before the totals are returned.
    htmlParseChunk(parser.get(), nullptr, 0, 1);
    return state.count;
}

}  // namespace bench
