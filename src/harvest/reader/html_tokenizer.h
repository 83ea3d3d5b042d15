#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harvest {

// Receives the tokens of HtmlTokenizer in document order. Text may arrive in several
// pieces; the views are valid only during the call.
class TokenSink {
  public:
    virtual ~TokenSink() = default;
    virtual void start_tag(std::string_view name, bool self_closing) = 0;
    virtual void end_tag(std::string_view name) = 0;
    virtual void text(std::string_view piece) = 0;
    virtual void comment(std::string_view /*data*/) {}
};

// A streaming tokenizer following the HTML standard's tokenization from the data state:
// tag names lower-cased, attributes parsed and skipped, character references decoded in
// text, comments, doctypes and bogus comments kept out of the text. Input is UTF-8 with
// line ends already made LF. Doctypes are skipped without a token.
class HtmlTokenizer {
  public:
    // With raw_text_elements, the contents of <script> and <style> are reported as text up to
    // their end tag, as a browser's tree builder would switch the tokenizer.
    explicit HtmlTokenizer(TokenSink& sink, bool raw_text_elements = true)
        : sink_(sink), raw_text_elements_(raw_text_elements) {}

    // Tokenizes input and answers how many bytes it consumed: the rest starts a construct
    // that more input may change, and must be given again at the start of the next call.
    // With at_end, the input is the last and all of it is consumed.
    std::size_t feed(std::string_view input, bool at_end);

  private:
    // Each answers the position after the construct starting at p, or nullptr when the
    // input ends inside it and more input may follow.
    const char* tag_open(const char* p, const char* end, bool at_end);
    const char* tag(const char* name_start, const char* end, bool at_end, bool is_end_tag);
    const char* markup_declaration(const char* p, const char* end, bool at_end);
    const char* comment(const char* p, const char* end, bool at_end);
    const char* bogus_comment(const char* p, const char* end, bool at_end);
    const char* character_reference(const char* p, const char* end, bool at_end);
    const char* raw_text(const char* p, const char* end, bool at_end);

    void emit_code_point(char32_t code_point);

    TokenSink& sink_;
    bool raw_text_elements_;
    std::string name_;
    std::string data_;
    std::string raw_text_end_;  // name of the raw text element being read, else empty
};

}  // namespace harvest
