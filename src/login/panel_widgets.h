#pragma once

#include <QFont>
#include <QString>

class QWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Builders for the widgets of the captcha and OTP panels. Every widget is a
// child of the progress window, placed by its top-left corner and shown at once.
namespace login {

QFont panel_font(int point_size);  // Helvetica, or the toolkit's stand-in

// A text or picture label on the window's light blue.
QLabel* make_panel_label(QWidget* window, const char* object_name, const QString& text,
                         int point_size);
// `width_chars` 0 keeps the toolkit's default width.
QLineEdit* make_panel_entry(QWidget* window, const char* object_name, int point_size,
                            int width_chars = 0);
QPushButton* make_panel_button(QWidget* window, const char* object_name, const QString& text,
                               int point_size);
// A check box that shows the window's light blue through its background.
QCheckBox* make_panel_check_box(QWidget* window, const char* object_name, const QString& text,
                                int point_size);

// The width of a button that holds its text with the style's padding, and no more.
int button_width_for_text(const QPushButton& button);

// The whole width of an entry whose text area holds `chars` average characters.
int entry_width_for_chars(const QLineEdit& entry, int chars);

}  // namespace login
