/*
 * Tests the panel that asks for an account's password, inside a window laid out like the running
 * program's, with a progress bar and a status line as neighbours. The fixture builds a new window
 * for each test, and its show() opens a panel there whose callback appends to submitted_. Tests
 * then type and click through QTest and read back either the widgets or submitted_. A test that
 * opens several panels has to clear() one before it opens the next, since they share the window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/window_geometry.h"
#include "login/password_panel.h"

namespace {

struct Submission {
    std::string password;
    bool remember;
    friend bool operator==(const Submission&, const Submission&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which would
// otherwise show the struct as raw bytes.
void PrintTo(const Submission& s, std::ostream* os) {
    *os << "{" << s.password << ", " << (s.remember ? "remember" : "forget") << "}";
}

// The progress window as it stands while a panel shows: the bar and the status line below.
class PasswordPanelTest : public testing::Test {
  protected:
    void SetUp() override {
        // As the application does: the panels' positions were drawn for Helvetica's widths.
        QFont::insertSubstitution("Helvetica", "Liberation Sans");
        window_ = std::make_unique<QWidget>();
        window_->setFixedSize(flow::window_width, flow::window_height);
        auto* bar = new QProgressBar(window_.get());
        bar->setGeometry(flow::panel_layout.bar.x, flow::panel_layout.bar.y, flow::status_width,
                         bar->sizeHint().height());
        auto* status = new QLabel("Account 2 of 5: GSTUSER01", window_.get());
        status->setGeometry(flow::panel_layout.label.x, flow::panel_layout.label.y,
                            flow::status_width, status->sizeHint().height());
        // A child counts as visible only once its window is shown, and the overlap test below
        // picks its widgets by isVisible().
        window_->show();
    }

    // An empty notice, the default, gives a panel without a notice label. The callback holds this,
    // so what it records stays in the fixture after the panel is gone. Pending events are handled
    // before the panel is returned, so that tests look at it after Qt has dealt with showing it.
    login::PasswordPanel show(const std::string& username = "GSTUSER01",
                              const std::string& notice = {}) {
        auto panel = login::show_password_panel(
            window_.get(), username, notice, [this](std::string password, bool remember) {
                submitted_.push_back({std::move(password), remember});
            });
        QCoreApplication::processEvents();
        return panel;
    }

    std::unique_ptr<QWidget> window_;
    std::vector<Submission> submitted_;
};

TEST_F(PasswordPanelTest, AsksForTheAccountsPasswordWithAMaskedEntryInFocus) {
    const login::PasswordPanel panel = show();
    ASSERT_FALSE(panel.title.isNull());
    EXPECT_EQ(panel.title->text(), "Password for GSTUSER01:");
    EXPECT_TRUE(panel.notice.isNull());
    EXPECT_EQ(panel.entry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(panel.remember->text(), "Remember in the keyring");
    EXPECT_TRUE(panel.remember->isChecked());
    EXPECT_EQ(panel.submit->text(), "Submit");
    // focusWidget() names the child that would get the keys even if the desktop has not made the
    // window active, which hasFocus() would require.
    EXPECT_EQ(window_->focusWidget(), panel.entry.data());
    EXPECT_EQ(window_->findChild<QLineEdit*>("passwordInput"), panel.entry.data());

    QTest::keyClicks(panel.entry, "s3cret");
    EXPECT_EQ(panel.entry->text(), "s3cret");
    EXPECT_NE(panel.entry->displayText(), "s3cret");
}

// Short and long user names alike: every text fits its widget, every widget the window, and
// nothing covers another widget, the progress bar and the status line included.
TEST_F(PasswordPanelTest, TextsFitAndNothingOverlaps) {
    for (const std::string username : {"U1", "GSTUSER01", "29AAACB1234C1ZX"}) {
        SCOPED_TRACE(username);
        login::PasswordPanel panel =
            show(username, "The portal refused the password in login3.txt for " + username + ".");
        ASSERT_FALSE(panel.notice.isNull());
        EXPECT_EQ(panel.notice->text().toStdString(),
                  "The portal refused the password in login3.txt for " + username + ".");
        // Above the title.
        EXPECT_LT(panel.notice->geometry().bottom(), panel.title->geometry().top());
        for (QWidget* widget :
             {static_cast<QWidget*>(panel.notice), static_cast<QWidget*>(panel.title),
              static_cast<QWidget*>(panel.remember)}) {
            EXPECT_GE(widget->width(), widget->sizeHint().width())
                << widget->objectName().toStdString();
            EXPECT_GE(widget->height(), widget->sizeHint().height())
                << widget->objectName().toStdString();
        }
        // Buttons are narrower than the style's minimum on purpose, as in the other panels.
        QStyleOptionButton option;
        // initFrom() does not copy the label, so the text is set by hand. The contents rectangle
        // is what the style leaves for the label inside the button's frame.
        option.initFrom(panel.submit);
        option.text = panel.submit->text();
        const QRect contents = panel.submit->style()->subElementRect(QStyle::SE_PushButtonContents,
                                                                     &option, panel.submit);
        EXPECT_LE(panel.submit->fontMetrics().horizontalAdvance(panel.submit->text()),
                  contents.width());
        const QFontMetrics metrics(panel.entry->font());
        EXPECT_GE(panel.entry->width(), metrics.averageCharWidth() * 24);

        std::vector<QWidget*> shown;
        // Geometry is relative to the parent, so only direct children can be compared with one
        // another.
        for (QWidget* widget :
             window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (widget->isVisible()) {
                shown.push_back(widget);
            }
        }
        // The bar and the status line plus the panel's five: notice, title, entry, check box and
        // button.
        EXPECT_EQ(shown.size(), 7u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(window_->rect().contains(shown[i]->geometry()))
                << shown[i]->objectName().toStdString();
            // Starting at i + 1 takes a pair once and skips a widget against itself: seven widgets
            // give 21 pairs.
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " and "
                    << shown[j]->objectName().toStdString();
            }
        }
        // Without this the next name's panel would lie over the old one, and the count would be 12
        // instead of 7.
        panel.clear();
    }
}

TEST_F(PasswordPanelTest, SubmitsOnceWithTheCheckBoxState) {
    struct Case {
        const char* name;
        bool untick;
        bool by_return;
        Submission expected;
    };
    const Case cases[] = {
        {"button, remembered", false, false, {"pa55 word", true}},
        {"return, remembered", false, true, {"pa55 word", true}},
        {"button, not remembered", true, false, {"pa55 word", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitted_.clear();
        login::PasswordPanel panel = show();
        QTest::keyClicks(panel.entry, "pa55 word");
        if (c.untick) {
            // The box starts ticked, so one click turns remember to false.
            panel.remember->click();
        }
        if (c.by_return) {
            QTest::keyClick(panel.entry, Qt::Key_Return);
        } else {
            panel.submit->click();
        }
        // Later presses of either kind are dropped.
        panel.submit->click();
        QTest::keyClick(panel.entry, Qt::Key_Return);
        EXPECT_EQ(submitted_, std::vector<Submission>{c.expected});
        panel.clear();
    }
}

TEST_F(PasswordPanelTest, AnEmptyPasswordIsNotSubmitted) {
    login::PasswordPanel panel = show();
    panel.submit->click();
    QTest::keyClick(panel.entry, Qt::Key_Return);
    EXPECT_TRUE(submitted_.empty());
    // Nothing was used up: the first real password goes through.
    QTest::keyClicks(panel.entry, "x");
    QTest::keyClick(panel.entry, Qt::Key_Return);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(submitted_, (std::vector<Submission>{{"x", true}}));
}

TEST_F(PasswordPanelTest, ClearRemovesEveryWidgetAndMayRunTwice) {
    login::PasswordPanel panel = show("GSTUSER01", "A notice.");
    const auto before = window_->findChildren<QWidget*>().size();
    panel.clear();
    EXPECT_TRUE(panel.notice.isNull());
    EXPECT_TRUE(panel.title.isNull());
    EXPECT_TRUE(panel.entry.isNull());
    EXPECT_TRUE(panel.remember.isNull());
    EXPECT_TRUE(panel.submit.isNull());
    // No events run between clear() and this count, so widgets merely scheduled for deletion would
    // still be found. The five are the notice and the four others.
    EXPECT_EQ(window_->findChildren<QWidget*>().size(), before - 5);
    panel.clear();
    EXPECT_EQ(window_->findChildren<QWidget*>().size(), before - 5);
}

}  // namespace
