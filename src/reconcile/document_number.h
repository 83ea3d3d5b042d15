#pragma once

#include <string>
#include <string_view>

namespace reconcile {

// The form document numbers are compared in. ASCII letters are lower-cased; blanks and the
// separators / - _ . are removed; each run of digits loses its leading zeros (a run of zeros
// alone stays "0"). Runs are cut at every character that is not a digit, separators included,
// before they are joined: "INV/0012/24-25" is "inv" "12" "24" "25", so "inv122425". Any other
// character is kept as it is.
std::string normalise_document_number(std::string_view number);

// GSTINs are compared without ASCII case and without surrounding blanks; "URP" (the portal's
// unregistered person) is the same as no GSTIN.
bool same_gstin(std::string_view a, std::string_view b);

}  // namespace reconcile
