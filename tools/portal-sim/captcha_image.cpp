/*
 * Draws a short text as a small PNG with noise lines and tilted letters, and derives such a text
 * from a random number. Both functions take their randomness from the caller, so the same input
 * gives the same choice of characters, lines and angles.
 */
#include "captcha_image.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace portal_sim {

std::string render_captcha_png(const std::string& text, std::uint64_t noise_seed) {
    // Folds the upper half of the seed into the lower one, as the generator is seeded with 32
    // bits.
    QRandomGenerator rng(static_cast<quint32>(noise_seed ^ (noise_seed >> 32)));
    QImage image(160, 50, QImage::Format_RGB32);
    image.fill(QColor(236, 242, 250));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        painter.setPen(QPen(QColor(rng.bounded(120, 200), rng.bounded(120, 200), 220), 1));
        painter.drawLine(rng.bounded(160), rng.bounded(50), rng.bounded(160), rng.bounded(50));
    }
    QFont font("DejaVu Sans", 20, QFont::Bold);
    painter.setFont(font);
    // One more slot than letters leaves room at the right edge. Five letters give 150 / 6 = 25,
    // with letters starting at x = 24, 49, 74, 99 and 124.
    const int step = 150 / static_cast<int>(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        painter.save();
        painter.translate(12 + step * static_cast<int>(i) + step / 2, 34);
        // The upper bound is exclusive, so the tilt is between -12 and 12 degrees. The save and
        // restore around it keep one letter's shift and tilt from adding to the next.
        painter.rotate(rng.bounded(-12, 13));
        painter.setPen(QColor(20 + rng.bounded(40), 30 + rng.bounded(40), 110));
        painter.drawText(0, 0, QString(QLatin1Char(text[i])));
        painter.restore();
    }
    // Painting must be finished before the image is saved.
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string random_captcha_text(std::uint64_t random) {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Leaves out the terminating zero, so 32 characters remain.
    const std::uint64_t size = sizeof alphabet - 1;
    // The lowest bit picks the length, and each character then uses up 5 bits, as 32 is 2 to the
    // power of 5. Six characters take 31 bits in all.
    const int length = 5 + static_cast<int>(random % 2);
    random /= 2;
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += alphabet[random % size];
        random /= size;
    }
    return text;
}

}  // namespace portal_sim
