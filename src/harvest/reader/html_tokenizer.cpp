/*
 * Splits HTML text into tags, text and comments and reports them to a sink, working on input that
 * arrives in pieces. feed looks at the next byte and hands each construct to a method that returns
 * the position after it, or nullptr when the construct is not complete yet. The caller must then
 * present the unconsumed text again with more behind it. Tags and comments are reported only once
 * their end is known, so reading them again from the start repeats no event. After a script or
 * style start tag, raw_text_end_ can switch feed to raw text until the matching end tag.
 */
#include "harvest/reader/html_tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "harvest/reader/named_refs.h"
#include "platform/ascii_case.h"
#include "platform/character_codes.h"

namespace harvest {

namespace {

// U+FFFD in UTF-8, put in place of NUL bytes in names, comments and raw text, and of numeric
// references that name no valid character.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_alnum(char c) {
    return is_alpha(c) || platform::is_ascii_digit(c);
}
bool is_tag_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}

// Reads lower.size() bytes from p without a bounds check, so callers first make sure that many are
// left; lower itself must already be in lower case.
bool equals_ignoring_case(const char* p, std::string_view lower) {
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (platform::ascii_lower(p[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

// Replacements for numeric references to 0x80..0x9F (windows-1252 characters); 0 keeps it.
constexpr char16_t kC1Replacements[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes that end a run in the tag states: white space, '/', '>', '=' and NUL.
enum : unsigned char { kSpace = 1, kSlash = 2, kClose = 4, kEquals = 8, kNul = 16, kUpper = 32 };

// White space here must be the same four characters as in is_tag_space, since the quick skips use
// this table and the state machine uses that function. Capitals get a class of their own so that
// tag can spot a name that needs lowering.
constexpr std::array<unsigned char, 256> make_tag_classes() {
    std::array<unsigned char, 256> classes{};
    classes['\t'] = classes['\n'] = classes['\f'] = classes[' '] = kSpace;
    classes['/'] = kSlash;
    classes['>'] = kClose;
    classes['='] = kEquals;
    classes[0] = kNul;
    for (int c = 'A'; c <= 'Z'; ++c) {
        classes[c] = kUpper;
    }
    return classes;
}
constexpr std::array<unsigned char, 256> kTagClasses = make_tag_classes();

// The first position from p on whose class is among stops, or end.
const char* skip_until(const char* p, const char* end, unsigned char stops) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    while (p < end && !(kTagClasses[static_cast<unsigned char>(*p)] & stops)) {
        ++p;
    }
    return p;
}

// The first '<' or '&' from p on, or end. Text runs are most of the input, so they are
// scanned sixteen bytes at a time where the target allows.
const char* find_markup(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    // A block is loaded only while sixteen bytes remain, so the scan never reads past end.
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lt), _mm_cmpeq_epi8(block, amp)));
        if (mask != 0) {
            // Bit i of the mask stands for byte i, so the lowest set bit is the first match: a '<'
            // at offset 5 gives mask 0x20 and p + 5.
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    // Handles the last bytes, fewer than sixteen, or the whole run where SSE2 is not available.
    while (p < end && *p != '<' && *p != '&') {
        ++p;
    }
    return p;
}

// Copies the stretches between NULs whole, so "a", NUL, "b" becomes "a", U+FFFD, "b"; an empty
// range adds nothing.
void append_with_replacement(std::string& out, const char* from, const char* to) {
    while (from < to) {
        const char* nul = static_cast<const char*>(std::memchr(from, '\0', to - from));
        const char* stop = nul ? nul : to;
        out.append(from, stop);
        if (!nul) {
            break;
        }
        out.append(kReplacement);
        from = nul + 1;
    }
}

}  // namespace

// Returns how many bytes were consumed; the caller drops those and keeps the rest for the next
// call. With at_end set no handler answers nullptr, so everything is consumed.
std::size_t HtmlTokenizer::feed(std::string_view input, bool at_end) {
    const char* p = input.data();
    const char* const end = p + input.size();
    while (p < end) {
        const char* next;
        if (!raw_text_end_.empty()) {
            next = raw_text(p, end, at_end);
        } else {
            const char* run = p;
            p = find_markup(p, end);
            if (p > run) {
                // Text is passed on at once, without waiting for its end, so the sink may get one
                // run in several pieces and has to join them. p has already moved past it, so a
                // later nullptr does not cause it to be sent twice.
                sink_.text({run, static_cast<std::size_t>(p - run)});
            }
            if (p == end) {
                break;
            }
            next = *p == '<' ? tag_open(p, end, at_end) : character_reference(p, end, at_end);
        }
        // p still points at the start of the unfinished construct, which therefore stays in the
        // unconsumed part.
        if (!next) {
            break;
        }
        p = next;
    }
    return static_cast<std::size_t>(p - input.data());
}

// Decides from the one or two bytes after '<' which construct begins. A '<' that begins none is
// plain text.
const char* HtmlTokenizer::tag_open(const char* p, const char* end, bool at_end) {
    const char* q = p + 1;
    if (q == end) {
        if (!at_end) {
            return nullptr;
        }
        sink_.text("<");
        return end;
    }
    if (*q == '!') {
        return markup_declaration(p, end, at_end);
    }
    if (is_alpha(*q)) {
        return tag(q, end, at_end, false);
    }
    if (*q == '?') {
        return bogus_comment(q, end, at_end);
    }
    // Only the '<' is consumed, as the next byte may itself start markup: "<<td>" gives the text
    // "<" and then the tag.
    if (*q != '/') {
        sink_.text("<");
        return q;
    }
    const char* r = q + 1;
    if (r == end) {
        if (!at_end) {
            return nullptr;
        }
        sink_.text("</");
        return end;
    }
    if (is_alpha(*r)) {
        return tag(r, end, at_end, true);
    }
    // "</>" vanishes without an event.
    if (*r == '>') {
        return r + 1;
    }
    return bogus_comment(r, end, at_end);
}

// Starts at the first letter of the name and returns the position after the closing '>'.
// Attributes are walked through only to find that '>', and their names and values are not kept.
const char* HtmlTokenizer::tag(const char* q, const char* end, bool at_end, bool is_end_tag) {
    enum class State {
        name,
        before_attribute_name,
        attribute_name,
        after_attribute_name,
        before_attribute_value,
        double_quoted,
        single_quoted,
        unquoted,
        after_quoted_value,
        self_closing,
    };
    State state = State::name;
    // A name without capitals or NUL, as nearly all are, is passed on in place.
    std::string_view in_place;
    auto emit = [&](bool self_closing) {
        // in_place is never an empty name, because the caller has seen a letter first; empty thus
        // means that the name was built in name_. The view points into the input or into name_, so
        // a sink that needs the name later must copy it.
        const std::string_view name = in_place.empty() ? std::string_view(name_) : in_place;
        if (is_end_tag) {
            sink_.end_tag(name);
            return;
        }
        sink_.start_tag(name, self_closing);
        // Set after the start tag is reported, and also for "<script/>", since self_closing is not
        // consulted here.
        if (raw_text_elements_ && (name == "script" || name == "style")) {
            raw_text_end_ = name;
        }
    };
    // Quick path: "<td>" is finished here without copying. A capital, a NUL or the end of the
    // input within the name sends it through the loop below from its first letter, so "<TD>" is
    // lowered there.
    const char* name_end = skip_until(q, end, kSpace | kSlash | kClose | kNul | kUpper);
    if (name_end < end && !(kTagClasses[static_cast<unsigned char>(*name_end)] & (kNul | kUpper))) {
        in_place = {q, static_cast<std::size_t>(name_end - q)};
        q = name_end;
        if (*q == '>') {
            emit(false);
            return q + 1;
        }
        state = *q == '/' ? State::self_closing : State::before_attribute_name;
        ++q;
    } else {
        name_.clear();
    }
    // Some transitions leave q where it is so that the next state judges the same byte; those
    // change the state, which keeps the loop moving.
    while (q < end) {
        const char c = *q;
        switch (state) {
            case State::name:
                if (is_tag_space(c)) {
                    state = State::before_attribute_name;
                } else if (c == '/') {
                    state = State::self_closing;
                } else if (c == '>') {
                    emit(false);
                    return q + 1;
                } else if (c == '\0') {
                    name_.append(kReplacement);
                } else {
                    name_.push_back(platform::ascii_lower(c));
                }
                ++q;
                break;
            case State::before_attribute_name:
                if (is_tag_space(c)) {
                    ++q;
                } else if (c == '/' || c == '>') {
                    state = State::after_attribute_name;
                } else {
                    // A leading '=' starts the attribute's name.
                    state = State::attribute_name;
                    ++q;
                }
                break;
            case State::attribute_name:
                if (is_tag_space(c) || c == '/' || c == '>') {
                    state = State::after_attribute_name;
                } else {
                    if (c == '=') {
                        state = State::before_attribute_value;
                    }
                    ++q;
                    // After '=' the next byte belongs to the value and must be seen by
                    // before_attribute_value, so skipping ahead is allowed only while still in the
                    // name.
                    if (state == State::attribute_name) {
                        q = skip_until(q, end, kSpace | kSlash | kClose | kEquals);
                    }
                }
                break;
            case State::after_attribute_name:
                if (is_tag_space(c)) {
                    ++q;
                } else if (c == '/') {
                    state = State::self_closing;
                    ++q;
                } else if (c == '=') {
                    state = State::before_attribute_value;
                    ++q;
                } else if (c == '>') {
                    emit(false);
                    return q + 1;
                } else {
                    // Something other than '=' follows the white space, so the last attribute had
                    // no value and a new one begins, as with b in "<td a b>".
                    state = State::attribute_name;
                }
                break;
            case State::before_attribute_value:
                if (is_tag_space(c)) {
                    ++q;
                } else if (c == '"') {
                    state = State::double_quoted;
                    ++q;
                } else if (c == '\'') {
                    state = State::single_quoted;
                    ++q;
                } else if (c == '>') {
                    // The value is missing, as in "<a href=>", but the tag still ends here.
                    emit(false);
                    return q + 1;
                } else {
                    state = State::unquoted;
                }
                break;
            case State::double_quoted:
            case State::single_quoted: {
                // References inside values never reach past the quote, so the value is skipped
                // whole.
                const char quote = state == State::double_quoted ? '"' : '\'';
                // A '>' between quotes does not end the tag, so title="a>b" is passed over as one
                // value.
                const char* close = static_cast<const char*>(std::memchr(q, quote, end - q));
                if (!close) {
                    // No closing quote so far: leaving the loop makes the whole tag wait for more
                    // input, or be dropped at the end.
                    q = end;
                    break;
                }
                q = close + 1;
                state = State::after_quoted_value;
                break;
            }
            case State::unquoted:
                if (is_tag_space(c)) {
                    state = State::before_attribute_name;
                } else if (c == '>') {
                    emit(false);
                    return q + 1;
                }
                ++q;
                if (state == State::unquoted) {
                    // '/' is part of an unquoted value, so "<a href=x/>" is reported as not
                    // self-closing.
                    q = skip_until(q, end, kSpace | kClose);
                }
                break;
            case State::after_quoted_value:
                if (is_tag_space(c)) {
                    state = State::before_attribute_name;
                    ++q;
                } else if (c == '/') {
                    state = State::self_closing;
                    ++q;
                } else if (c == '>') {
                    emit(false);
                    return q + 1;
                } else {
                    // White space between attributes may be missing, as in a="1"b="2"; the byte is
                    // read again as the start of the next attribute.
                    state = State::before_attribute_name;
                }
                break;
            case State::self_closing:
                if (c == '>') {
                    emit(true);
                    return q + 1;
                }
                // A '/' without '>' right after it has no effect: in "<br/x>" the x starts an
                // attribute.
                state = State::before_attribute_name;
                break;
        }
    }
    // The input ended inside the tag: the tag is dropped.
    return at_end ? end : nullptr;
}

// Starts at "<!" and picks between a comment, a doctype, which is skipped without an event, and a
// bogus comment.
const char* HtmlTokenizer::markup_declaration(const char* p, const char* end, bool at_end) {
    const char* q = p + 2;
    const auto available = static_cast<std::size_t>(end - q);
    // "doctype" is seven characters long, so with fewer at hand the kinds might be confused; even
    // a short comment waits for them unless the input has ended.
    if (!at_end && available < 7) {
        return nullptr;
    }
    if (available >= 2 && q[0] == '-' && q[1] == '-') {
        return comment(q + 2, end, at_end);
    }
    if (available >= 7 && equals_ignoring_case(q, "doctype")) {
        // Every doctype state ends the token at '>'.
        const char* close = static_cast<const char*>(std::memchr(q, '>', end - q));
        if (!close) {
            return at_end ? end : nullptr;
        }
        return close + 1;
    }
    // "[CDATA[" in HTML content is a bogus comment too, its text included.
    return bogus_comment(q, end, at_end);
}

// Everything from q up to the next '>' becomes the comment's text, so "<?xml?>" gives "?xml?".
// Without a '>' the rest of the input is taken once it has ended.
const char* HtmlTokenizer::bogus_comment(const char* q, const char* end, bool at_end) {
    const char* close = static_cast<const char*>(std::memchr(q, '>', end - q));
    if (!close && !at_end) {
        return nullptr;
    }
    const char* stop = close ? close : end;
    data_.clear();
    append_with_replacement(data_, q, stop);
    sink_.comment(data_);
    return close ? close + 1 : end;
}

// Starts just after "<!--". Dashes that may belong to the closing "-->" are held back in the state
// and added to data_ only when another byte shows that they were text.
const char* HtmlTokenizer::comment(const char* q, const char* end, bool at_end) {
    // The comment less-than-sign states only raise parse errors, which are not reported, so
    // they are folded into the comment state.
    enum class State { start, start_dash, body, end_dash, end, end_bang };
    State state = State::start;
    // An unfinished comment is read again from its start on the next feed, so text gathered
    // earlier must go.
    data_.clear();
    auto finish = [&](const char* next) {
        sink_.comment(data_);
        return next;
    };
    while (q < end) {
        const char c = *q;
        switch (state) {
            case State::start:
                if (c == '-') {
                    state = State::start_dash;
                    ++q;
                } else if (c == '>') {
                    // "<!-->" is a complete, empty comment, and so is "<!--->" one state further
                    // on.
                    return finish(q + 1);
                } else {
                    state = State::body;
                }
                break;
            case State::start_dash:
                if (c == '-') {
                    state = State::end;
                    ++q;
                } else if (c == '>') {
                    return finish(q + 1);
                } else {
                    // The held dash was text after all: "<!---a" begins the comment with "-a". The
                    // current byte is left for the body state.
                    data_.push_back('-');
                    state = State::body;
                }
                break;
            case State::body: {
                const char* run = q;
                while (q < end && *q != '-' && *q != '\0') {
                    ++q;
                }
                // Copies the run up to a dash or NUL in one go; the byte that stopped it is dealt
                // with below.
                data_.append(run, q);
                if (q == end) {
                    break;
                }
                if (*q == '-') {
                    state = State::end_dash;
                } else {
                    data_.append(kReplacement);
                }
                ++q;
                break;
            }
            case State::end_dash:
                if (c == '-') {
                    state = State::end;
                    ++q;
                } else {
                    // A single dash closes nothing, so in "a-b" it is put back before the b is
                    // read.
                    data_.push_back('-');
                    state = State::body;
                }
                break;
            case State::end:
                if (c == '>') {
                    return finish(q + 1);
                }
                if (c == '!') {
                    state = State::end_bang;
                    ++q;
                } else if (c == '-') {
                    // With three or more dashes the last two stay candidates for the end and the
                    // earlier ones are text: "a--->" gives "a-".
                    data_.push_back('-');
                    ++q;
                } else {
                    data_.append("--");
                    state = State::body;
                }
                break;
            case State::end_bang:
                if (c == '-') {
                    // After "--!" a dash may begin a new "-->", so the three characters become
                    // text and this dash is held back as the first of a pair.
                    data_.append("--!");
                    state = State::end_dash;
                    ++q;
                } else if (c == '>') {
                    return finish(q + 1);
                } else {
                    data_.append("--!");
                    state = State::body;
                }
                break;
        }
    }
    // An unclosed comment is still reported at the end of input, without the dashes held back:
    // "<!--a--" gives "a".
    return at_end ? finish(end) : nullptr;
}

// Sends the character of a numeric reference as UTF-8. Zero, surrogates and values above 0x10FFFF
// have no valid encoding there and become U+FFFD.
void HtmlTokenizer::emit_code_point(char32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        sink_.text(kReplacement);
        return;
    }
    // 128 is 0x80 and so reads entry 0, 0x20AC, the euro sign; 0x81 finds 0 and is kept as it is.
    if (cp >= 0x80 && cp <= 0x9F && kC1Replacements[cp - 0x80] != 0) {
        cp = kC1Replacements[cp - 0x80];
    }
    char buffer[4];
    sink_.text({buffer, platform::encode_utf8(cp, buffer)});
}

// Reads a named or numeric reference from its '&'. If it turns out to be none, the '&' goes out as
// text and reading resumes right behind it.
const char* HtmlTokenizer::character_reference(const char* p, const char* end, bool at_end) {
    const char* q = p + 1;
    if (q == end) {
        if (!at_end) {
            return nullptr;
        }
        sink_.text("&");
        return end;
    }
    if (is_alnum(*q)) {
        const char* r = q;
        // The length limit also bounds the wait: a long alphanumeric run is decided as soon as it
        // exceeds the longest name.
        while (r < end && is_alnum(*r) && static_cast<std::size_t>(r - q) < kLongestNamedRef) {
            ++r;
        }
        // The name may go on in the next piece, as when "&am" is followed by "p;".
        if (r == end && !at_end) {
            return nullptr;
        }
        const char* candidate_end = r < end ? r + 1 : end;  // a ';' may close the name
        const NamedRef* ref = match_named_ref({q, static_cast<std::size_t>(candidate_end - q)});
        if (!ref) {
            // The alphanumerics that follow are plain text in the data state anyway.
            sink_.text("&");
            return q;
        }
        sink_.text(ref->value);
        // Only the matched name is consumed; what follows it is read as ordinary text.
        return q + ref->name.size();
    }
    if (*q != '#') {
        sink_.text("&");
        return q;
    }
    const char* r = q + 1;
    int base = 10;
    if (r < end && (*r == 'x' || *r == 'X')) {
        base = 16;
        ++r;
    }
    const char* digits = r;
    char32_t code = 0;
    // Capping at 0x110000 also prevents overflow: the largest value before the cap is 0x110000 *
    // 16 + 15, which fits in 32 bits, so the number of digits does not matter.
    while (r < end) {
        int value = base == 16 ? platform::hex_digit_value(*r)
                               : (platform::is_ascii_digit(*r) ? *r - '0' : -1);
        if (value < 0) {
            break;
        }
        // Saturate: anything past the last code point is replaced the same way.
        code = std::min<char32_t>(code * base + static_cast<char32_t>(value), 0x110000);
        ++r;
    }
    // More digits or the ';' may still arrive, and deciding now would split the number.
    if (r == end && !at_end) {
        return nullptr;
    }
    // No digits, as in "&#x;": the "&#x" is text and the ';' follows as text.
    if (r == digits) {
        sink_.text({p, static_cast<std::size_t>(r - p)});
        return r;
    }
    // The ';' is optional, so "&#65 " gives "A" and leaves the blank.
    if (r < end && *r == ';') {
        ++r;
    }
    emit_code_point(code);
    return r;
}

// Passes script or style content on as text until the matching end tag. p marks the start of what
// has not been sent yet, q the scan position.
const char* HtmlTokenizer::raw_text(const char* p, const char* end, bool at_end) {
    const std::size_t name_size = raw_text_end_.size();
    const char* const start = p;
    const char* q = p;
    while (true) {
        while (q < end && *q != '<' && *q != '\0') {
            ++q;
        }
        if (q > p) {
            sink_.text({p, static_cast<std::size_t>(q - p)});
        }
        if (q == end) {
            return end;
        }
        if (*q == '\0') {
            sink_.text(kReplacement);
            p = ++q;
            continue;
        }
        // "</name" followed by white space, '/' or '>' ends the element.
        const auto available = static_cast<std::size_t>(end - q);
        // The test needs "</", the name and one byte after it, nine bytes for script. Text before
        // q has already been sent, so q is returned to have it counted as consumed; nullptr is
        // right only when nothing was, or that text would be sent twice.
        if (available < name_size + 3 && !at_end) {
            return q > start ? q : nullptr;
        }
        if (available >= name_size + 3 && q[1] == '/' &&
            equals_ignoring_case(q + 2, raw_text_end_)) {
            const char after = q[2 + name_size];
            if (is_tag_space(after) || after == '/' || after == '>') {
                // Leaving raw text mode without consuming the '<' lets feed read the end tag
                // through tag_open and report it as usual.
                raw_text_end_.clear();
                return q;
            }
        }
        // This '<' does not end the element, so it is content, like the one in "a<b"; at the end
        // of input a cut-off end tag lands here too.
        sink_.text("<");
        p = ++q;
    }
}

}  // namespace harvest
