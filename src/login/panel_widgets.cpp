/*
 * Makes the labels, entries, buttons and check boxes that the login panels place by hand. No
 * layout sizes them, so each maker sets the object name and font first and then the size, which
 * depends on the font. Positions and show() are left to the caller, and the window owns the
 * widgets as their parent.
 */
#include "login/panel_widgets.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

namespace login {

namespace {

const QColor panel_background("#ADD8E6");

// QLineEdit keeps a fixed 2-pixel margin between its frame and its text.
constexpr int line_edit_text_margin = 2;

void paint_panel_background(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, panel_background);
    widget->setPalette(palette);
    // Without this a child widget does not paint its Window colour, and the palette change would
    // not show.
    widget->setAutoFillBackground(true);
}

}  // namespace

QFont panel_font(int point_size) {
    QFont font("Helvetica", point_size);
    // Steers Qt to another sans-serif face where Helvetica is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QLabel* make_panel_label(QWidget* window, const char* object_name, const QString& text,
                         int point_size) {
    auto* label = new QLabel(text, window);
    label->setObjectName(object_name);
    // Zero keeps the default font, as for the captcha label, which holds a picture and no text.
    if (point_size > 0) {
        label->setFont(panel_font(point_size));
    }
    paint_panel_background(label);
    label->adjustSize();
    return label;
}

int entry_width_for_chars(const QLineEdit& entry, int chars) {
    const QFontMetrics metrics(entry.font());
    QStyleOptionFrame option;
    option.initFrom(&entry);
    option.lineWidth = entry.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &entry);
    // With an average character of 7 pixels, 15 characters give 7 * 15 + 2 * 2 = 109, to which the
    // style adds its frame. The height only completes the size; the width alone is returned.
    const QSize text_area(metrics.averageCharWidth() * chars + 2 * line_edit_text_margin,
                          entry.sizeHint().height());
    return entry.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text_area, &entry).width();
}

int button_width_for_text(const QPushButton& button) {
    // TextShowMnemonic leaves the "&" of a shortcut out of the measured width.
    const QSize text_size = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    // An option without text: the style adds its padding around the text but not its
    // minimum width for buttons with text (80 px in Fusion), which would make Refresh
    // overlap Submit.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect.setSize(text_size);
    return button.style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, text_size, &button)
        .width();
}

QLineEdit* make_panel_entry(QWidget* window, const char* object_name, int point_size,
                            int width_chars) {
    auto* entry = new QLineEdit(window);
    entry->setObjectName(object_name);
    entry->setFont(panel_font(point_size));
    const QSize natural = entry->sizeHint();
    // Zero characters means the entry's own preferred width.
    const int width =
        width_chars > 0 ? entry_width_for_chars(*entry, width_chars) : natural.width();
    entry->resize(width, natural.height());
    return entry;
}

QPushButton* make_panel_button(QWidget* window, const char* object_name, const QString& text,
                               int point_size) {
    auto* button = new QPushButton(text, window);
    button->setObjectName(object_name);
    button->setFont(panel_font(point_size));
    // Only the width avoids the style's minimum; the height stays the button's preferred one.
    button->resize(button_width_for_text(*button), button->sizeHint().height());
    return button;
}

QCheckBox* make_panel_check_box(QWidget* window, const char* object_name, const QString& text,
                                int point_size) {
    auto* box = new QCheckBox(text, window);
    box->setObjectName(object_name);
    box->setFont(panel_font(point_size));
    // Left unfilled: a button fills with its button colour, not the window's light blue.
    box->setAutoFillBackground(false);
    box->adjustSize();
    return box;
}

}  // namespace login
