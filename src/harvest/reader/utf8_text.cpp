/*
 * Decodes bytes to UTF-8 text with LF line ends, copying plain ASCII in whole runs and checking
 * the other bytes and CR one by one. append() first completes the sequence that the previous piece
 * cut, held in carry_, then decodes the rest and saves a newly cut tail there. after_cr_ remembers
 * a CR across pieces, so a CR LF pair split between two calls still gives one LF.
 */
#include "harvest/reader/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace harvest {

namespace {

using Byte = unsigned char;

// True when none of the eight bytes is non-ASCII or CR.
bool plain_ascii_word(const Byte* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // The XOR turns a CR byte into zero, and the next line looks for a zero byte: subtracting one
    // from it borrows into its top bit, while ~cr rules out bytes whose top bit was already set. A
    // borrow can also mark a higher byte, but only when a real CR lies below it, so the yes or no
    // stays right.
    const std::uint64_t cr = word ^ (ones * 0x0D);
    const bool has_cr = ((cr - ones) & ~cr & highs) != 0;
    return (word & highs) == 0 && !has_cr;
}

// The first byte from p on that is non-ASCII or CR, or end.
const Byte* skip_plain_ascii(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bit i of the mask stands for byte i, so its lowest set bit is the first byte to stop at.
        const int mask = _mm_movemask_epi8(block) | _mm_movemask_epi8(_mm_cmpeq_epi8(block, cr));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (end - p >= 8 && plain_ascii_word(p)) {
        p += 8;
    }
    while (p < end && *p < 0x80 && *p != '\r') {
        ++p;
    }
    return p;
}

}  // namespace

void Utf8TextDecoder::append(std::string_view bytes, std::string& out) {
    if (!carry_.empty()) {
        const std::size_t old = carry_.size();
        // carry_ holds at most three bytes, so four more are sure to finish or break its sequence.
        // With E2 82 carried and the piece AC 41 42 C3, decode() uses five of six bytes, three of
        // them from the piece; C3 is then decoded again below and carried.
        const std::size_t take = std::min<std::size_t>(bytes.size(), 4);
        carry_.append(bytes.data(), take);
        const std::size_t used = decode(carry_, false, out);
        if (used < old) {
            // Still unfinished; only possible when the piece was too short to finish it.
            carry_.erase(0, used);
            return;
        }
        bytes.remove_prefix(used - old);
        carry_.clear();
    }
    const std::size_t used = decode(bytes, false, out);
    carry_.assign(bytes.substr(used));
}

void Utf8TextDecoder::finish(std::string& out) {
    decode(carry_, true, out);
    carry_.clear();
}

std::size_t Utf8TextDecoder::decode(std::string_view bytes, bool at_end, std::string& out) {
    const Byte* const begin = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = begin + bytes.size();
    const Byte* p = begin;
    out.reserve(out.size() + bytes.size());
    while (p < end) {
        const Byte* run = p;
        p = skip_plain_ascii(p, end);
        if (p > run) {
            if (after_cr_ && *run == '\n') {
                ++run;
            }
            after_cr_ = false;
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        }
        if (p == end) {
            break;
        }
        const Byte b = *p;
        if (b == '\r') {
            out.push_back('\n');
            after_cr_ = true;
            ++p;
            continue;
        }
        int need = 0;
        Byte lo = 0x80;
        Byte hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            // The narrowed second byte shuts out overlong forms (E0, F0), surrogates (ED) and
            // values above U+10FFFF (F4).
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            ++p;  // never a valid lead byte
            continue;
        }
        const Byte* q = p + 1;
        int got = 0;
        while (got < need && q < end) {
            const Byte low = got == 0 ? lo : 0x80;
            const Byte high = got == 0 ? hi : 0xBF;
            if (*q < low || *q > high) {
                break;
            }
            ++q;
            ++got;
        }
        if (got < need && q == end && !at_end) {
            return static_cast<std::size_t>(p - begin);
        }
        if (got == need) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
            after_cr_ = false;
        }
        // An unfinished sequence is dropped; decoding resumes at the byte that broke it.
        p = q;
    }
    return static_cast<std::size_t>(p - begin);
}

}  // namespace harvest
