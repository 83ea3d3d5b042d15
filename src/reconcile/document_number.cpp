/*
 * Brings document numbers and GSTINs to a form in which different spellings of one value compare
 * equal. Document numbers are rewritten in one left-to-right pass, while both GSTIN functions
 * first go through registered_gstin, so equality and the key treat blanks, case and "URP" alike.
 */
#include "reconcile/document_number.h"

#include "platform/ascii_case.h"
#include "platform/character_codes.h"

namespace reconcile {

namespace {

bool is_dropped(char c) {
    return c == ' ' || c == '\t' || c == '/' || c == '-' || c == '_' || c == '.';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The portal writes "URP" (unregistered person) where a register leaves the GSTIN empty.
std::string_view registered_gstin(std::string_view gstin) {
    gstin = trim(gstin);
    // The length test spares other GSTINs the copy that lower-casing needs.
    if (gstin.size() == 3 && platform::ascii_lower(std::string(gstin)) == "urp") {
        return {};
    }
    return gstin;
}

}  // namespace

std::string normalise_document_number(std::string_view number) {
    std::string out;
    out.reserve(number.size());
    std::size_t i = 0;
    while (i < number.size()) {
        const char c = number[i];
        if (platform::is_ascii_digit(c)) {
            std::size_t end = i;
            while (end < number.size() && platform::is_ascii_digit(number[end])) {
                ++end;
            }
            std::size_t first = i;
            // Stopping one short of the end keeps the last digit, so "0012" gives "12" and "000"
            // gives "0".
            while (first + 1 < end && number[first] == '0') {
                ++first;
            }
            // A digit at the end of out means nothing was kept since the last run: "1-02" becomes
            // "1/2", not "12".
            if (!out.empty() && platform::is_ascii_digit(out.back())) {
                out += '/';  // the runs were parted by separators alone
            }
            out.append(number.substr(first, end - first));
            i = end;
            continue;
        }
        if (!is_dropped(c)) {
            out += platform::ascii_lower(c);
        }
        ++i;
    }
    return out;
}

bool same_gstin(std::string_view a, std::string_view b) {
    a = registered_gstin(a);
    b = registered_gstin(b);
    // Sizes are compared after trimming, so two absent GSTINs, such as "" and "URP", are equal.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (platform::ascii_lower(a[i]) != platform::ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string gstin_key(std::string_view gstin) {
    return platform::ascii_upper(registered_gstin(gstin));
}

}  // namespace reconcile
