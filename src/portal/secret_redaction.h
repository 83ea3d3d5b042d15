#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace portal {

inline constexpr std::string_view redaction_mark = "********";

// Replaces every occurrence of each secret in `text` with redaction_mark. A page may carry
// a secret escaped, so any of its characters may also stand as an HTML character reference
// (&amp;, &#38;, &#x26;, ...) or be percent-encoded (%26). Secrets are trimmed of white space
// first; an empty or blank one is skipped, since it would match everywhere. Where secrets
// overlap, the longer one wins.
std::string redact_secrets(std::string_view text, std::vector<std::string> secrets);

}  // namespace portal
