#include "login/captcha_image.h"

#include <Magick++.h>

#include <mutex>
#include <string_view>
#include <vector>

namespace login {

namespace {

void initialize_magick_once() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

}  // namespace

QImage captcha_picture_from_png(const std::string& png_bytes) {
    initialize_magick_once();
    // Only PNG goes to the decoder: left to guess, it hands text such as HTML
    // to external delegate programs.
    static constexpr std::string_view png_signature("\x89PNG\r\n\x1a\n", 8);
    if (!png_bytes.starts_with(png_signature)) {
        throw CaptchaImageError("captcha screenshot is not PNG data");
    }
    std::vector<unsigned char> rgba(static_cast<std::size_t>(captcha_width) * captcha_height * 4);
    try {
        Magick::Image image;
        image.quiet(true);  // decoder warnings are no reason to drop the picture
        image.read(Magick::Blob(png_bytes.data(), png_bytes.size()));
        image.filterType(Magick::LanczosFilter);
        Magick::Geometry exact(captcha_width, captcha_height);
        exact.aspect(true);  // "200x60!": the portal's proportions are not kept
        image.resize(exact);
        if (image.columns() != captcha_width || image.rows() != captcha_height) {
            throw CaptchaImageError("captcha resize gave " + std::to_string(image.columns()) + "x" +
                                    std::to_string(image.rows()));
        }
        image.write(0, 0, captcha_width, captcha_height, "RGBA", Magick::CharPixel, rgba.data());
    } catch (const CaptchaImageError&) {
        throw;
    } catch (const std::exception& e) {
        throw CaptchaImageError(e.what());
    }
    QImage view(rgba.data(), captcha_width, captcha_height, captcha_width * 4,
                QImage::Format_RGBA8888);
    return view.copy();  // own the pixels before the buffer goes
}

}  // namespace login
