#pragma once

#include <QImage>
#include <stdexcept>
#include <string>

namespace login {

inline constexpr int captcha_width = 200;
inline constexpr int captcha_height = 60;

class CaptchaImageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes the PNG screenshot of the captcha and stretches it to exactly
// 200x60 with a Lanczos filter, whatever its proportions. Safe on any thread;
// throws CaptchaImageError when the bytes are no readable PNG.
QImage captcha_picture_from_png(const std::string& png_bytes);

}  // namespace login
