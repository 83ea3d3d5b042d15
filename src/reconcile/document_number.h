#pragma once

#include <string>
#include <string_view>

namespace reconcile {

// The form document numbers are compared in. ASCII letters are lower-cased; blanks and the
// separators / - _ . are removed; each run of digits loses its leading zeros (a run of zeros
// alone stays "0"). Two runs of digits that only separators parted stay apart, with a "/"
// between them: "INV/0012/24-25" and "inv-12-24-25" are both "inv12/24/25", while "INV/1/12"
// ("inv1/12") and "INV/11/2" ("inv11/2") differ. Any other character is kept as it is.
std::string normalise_document_number(std::string_view number);

// GSTINs are compared without ASCII case and without surrounding blanks; "URP" (the portal's
// unregistered person) is the same as no GSTIN.
bool same_gstin(std::string_view a, std::string_view b);

// A GSTIN in the form same_gstin compares: in capitals, without surrounding blanks, "URP"
// empty.
std::string gstin_key(std::string_view gstin);

}  // namespace reconcile
