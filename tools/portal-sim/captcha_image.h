#pragma once

#include <cstdint>
#include <string>

namespace portal_sim {

// Draws the captcha text as a PNG, slightly rotated letters over noise lines.
// Needs a QGuiApplication and must run on its thread (font rendering).
std::string render_captcha_png(const std::string& text, std::uint64_t noise_seed);

// Five or six characters from a set without look-alikes (no 0/O, 1/I).
std::string random_captcha_text(std::uint64_t random);

}  // namespace portal_sim
