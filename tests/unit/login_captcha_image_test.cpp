/*
 * Checks that a captcha PNG is turned into a picture of exactly 200 by 60 pixels and that other
 * bytes are refused. The tests draw their sources in memory, encode them and hand the bytes to
 * captcha_picture_from_png, then probe single pixels of the result. Halves in black and white show
 * whether the whole source survived, and plain colours show whether colour and alpha did.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <string>

#include "login/captcha_image.h"

namespace {

std::string encode(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

// Left half black, right half white: a crop instead of a stretch loses one side.
QImage halves(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Integer division gives the odd column to the white side: of 97 columns 48 are black, and of
    // 2 one is.
    painter.fillRect(0, 0, width / 2, height, Qt::black);
    return image;
}

struct SizeCase {
    const char* name;
    int width;
    int height;
};

class CaptchaPictureSize : public testing::TestWithParam<SizeCase> {};

TEST_P(CaptchaPictureSize, IsStretchedToExactly200By60) {
    const SizeCase& c = GetParam();
    const QImage picture = login::captcha_picture_from_png(encode(halves(c.width, c.height)));
    ASSERT_EQ(picture.width(), 200);
    ASSERT_EQ(picture.height(), 60);
    // Both halves survive, each on its own side, at every row.
    for (int y : {0, 30, 59}) {
        EXPECT_LT(qGray(picture.pixel(5, y)), 60) << "left edge, row " << y;
        EXPECT_GT(qGray(picture.pixel(194, y)), 195) << "right edge, row " << y;
    }
}

// The case name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    AnySizeOrProportion, CaptchaPictureSize,
    testing::Values(SizeCase{"already_200x60", 200, 60}, SizeCase{"portal_like_120x40", 120, 40},
                    SizeCase{"double_400x120", 400, 120}, SizeCase{"wide_1000x20", 1000, 20},
                    SizeCase{"tall_40x300", 40, 300}, SizeCase{"tiny_2x1", 2, 1},
                    SizeCase{"square_odd_97x97", 97, 97}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(CaptchaPicture, KeepsColoursAndTransparency) {
    struct Case {
        const char* name;
        QColor colour;
    };
    const Case cases[] = {
        {"red", QColor(255, 0, 0)},
        {"green", QColor(0, 200, 0)},
        {"blue", QColor(0, 0, 255)},
        {"half transparent teal", QColor(0, 128, 128, 128)},
    };
    for (const Case& c : cases) {
        // The source is 150 by 50, so the picture has to be scaled, and the tolerance of 2 below
        // allows for rounding on the way.
        QImage source(150, 50, QImage::Format_ARGB32);
        source.fill(c.colour);
        const QImage picture = login::captcha_picture_from_png(encode(source));
        const QColor middle = picture.pixelColor(100, 30);
        EXPECT_NEAR(middle.red(), c.colour.red(), 2) << c.name;
        EXPECT_NEAR(middle.green(), c.colour.green(), 2) << c.name;
        EXPECT_NEAR(middle.blue(), c.colour.blue(), 2) << c.name;
        EXPECT_NEAR(middle.alpha(), c.colour.alpha(), 2) << c.name;
    }
}

TEST(CaptchaPicture, BytesThatAreNoPngAreAnError) {
    const std::string png = encode(halves(120, 40));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A PNG signature is 8 bytes long, so two cases pass a check of the signature and must fail in
    // decoding. The JPEG is a sound image that must be refused for its format alone.
    const Case cases[] = {
        {"empty", ""},
        {"text", "<html>captcha</html>"},
        {"truncated png", png.substr(0, png.size() / 3)},
        {"png signature only", png.substr(0, 8)},
        {"png signature before a page", png.substr(0, 8) + "<html>captcha</html>"},
        {"jpeg", encode(halves(120, 40), "JPEG")},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(login::captcha_picture_from_png(c.bytes), login::CaptchaImageError) << c.name;
    }
}

}  // namespace
