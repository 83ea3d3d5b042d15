// The login part on its own: the page the portal's answer leads to, the next step after a
// refused OTP, and where the password comes from after the portal refused one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "flow/browser_holder.h"
#include "flow/captcha_login.h"
#include "flow/diagnosis_pages.h"
#include "flow/otp_login.h"
#include "flow/passwords.h"
#include "flow_fixture.h"
#include "parts_support.h"
#include "platform/ascii_case.h"

namespace {

using flow::NextStep;
using flowtest::ScriptedBrowser;
using flowtest::ScriptedPortal;

// Keyring calls belong on a flow thread, as in the program.
void on_flow_thread(const std::function<void()>& step) {
    // The join keeps the caller waiting until the step has ended, so a step may capture the test's
    // locals by reference and what it changed can be read straight afterwards.
    std::thread worker(step);
    worker.join();
}

class LoginPart : public partstest::ScratchFolder {
  protected:
    void SetUp() override {
        // The base class goes first because it makes folder_, which the portal and the diagnosis
        // pages use below.
        ScratchFolder::SetUp();
        portal_ = std::make_unique<ScriptedPortal>(folder_);
        // The portal reads its time from the pauser's elapsed and adds what it spends to the same
        // value, so both sides share one simulated clock that moves without real waiting.
        portal_->now = [this] { return pauser_.elapsed; };
        portal_->spend = [this](std::chrono::milliseconds time) { pauser_.elapsed += time; };
        pauser_.use({flowtest::fixed_pauses_under_test(), std::chrono::seconds(60)});
        portal_->serve(browser_);
        diagnosis_.read_from({[this] { return folder_ / "diagnostics"; }, [] { return ""; }});
    }
    // Lower case here means the next-step checks get the address in one form, however the portal
    // spelled the page's name.
    std::string address() { return platform::ascii_lower(browser_.current_url()); }

    // Held by pointer because folder_ has no value until SetUp has run, too late for a member
    // built with the fixture.
    std::unique_ptr<ScriptedPortal> portal_;
    flowtest::RecordingPauser pauser_;
    ScriptedBrowser browser_;
    // Must stay declared before diagnosis_, which is constructed from it.
    flow::BrowserHolder holder_;
    flow::DiagnosisPages diagnosis_{holder_, {}};
};

TEST_F(LoginPart, NextStepAfterTheLoginButton) {
    struct Case {
        const char* page;  // what the portal shows once it has answered
        NextStep next;
    };
    const Case cases[] = {
        {"otp", NextStep::otp_panel},
        {"mainmenu", NextStep::harvest},
        {"welcome", NextStep::harvest},
        {"login", NextStep::captcha_again},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // The page is put up directly, without a login, so each case tests nothing but the choice
        // made from page and address. Being shown the login page again means another captcha,
        // while the main menu and the welcome page both lead to the harvest.
        portal_->show(browser_, c.page);
        EXPECT_EQ(flow::CaptchaLogin::next_after_login(browser_, address()), c.next);
    }
}

TEST_F(LoginPart, NextStepAfterTheOtp) {
    struct Case {
        const char* name;
        const char* otp;
        bool several_accounts;
        NextStep next;
    };
    // The last two cases send the same refused code and differ just in the account flag, so that
    // flag alone turns whole_run into account_login.
    const Case cases[] = {
        {"accepted", "246810", false, NextStep::harvest},
        {"refused with one account: the run again", "135790", false, NextStep::whole_run},
        {"refused with several: the account's login again", "135790", true,
         NextStep::account_login},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel is shown afresh in each case, since sending the previous code may have moved
        // the browser to another page.
        portal_->show(browser_, "otp");
        flow::OtpLogin otp(pauser_, diagnosis_);
        otp.send_otp(browser_, c.otp);
        EXPECT_EQ(flow::OtpLogin::next_after_otp(browser_, address(), c.several_accounts), c.next);
    }
}

TEST_F(LoginPart, BlankOtpIsSentUnlessThePortalLetThePersonIn) {
    portal_->show(browser_, "mainmenu");
    // Both conditions are needed: the text is blank, with spaces and tabs counting as blank, and
    // the portal is already past the OTP page. The two checks that follow break one condition
    // each.
    EXPECT_TRUE(flow::OtpLogin::nothing_to_send(browser_, " \t"));
    EXPECT_FALSE(flow::OtpLogin::nothing_to_send(browser_, "246810"));
    portal_->show(browser_, "otp");
    EXPECT_FALSE(flow::OtpLogin::nothing_to_send(browser_, ""));
}

constexpr const char* home = "https://portal.test/";

TEST_F(LoginPart, RefusedPasswordIsNeverSentAgain) {
    struct Case {
        const char* name;
        const char* run_file_password;  // empty: from the keyring
        std::string notice;             // why the panel asks next
    };
    const Case cases[] = {
        {"from the run file", "s3cret", "The portal refused the password in login3.txt for u1."},
        {"from the keyring", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flowtest::MemoryKeyring keyring;
        // The keyring holds a password in both cases, so the run-file case also shows that the run
        // file's password wins over a stored one.
        keyring.entries[keyring::password_key("u1", home)] = "kept";
        flow::Passwords passwords(keyring, diagnosis_);
        on_flow_thread([&] {
            passwords.begin_account(c.run_file_password);
            // A failed ASSERT leaves just this lambda, not the test, so the notice checks after
            // the thread still run.
            ASSERT_TRUE(passwords.resolve("u1", home));
            EXPECT_EQ(passwords.password(), *c.run_file_password ? c.run_file_password : "kept");
            // The second argument says whether the run has several accounts. A refusal also clears
            // the password held, which the next line checks.
            EXPECT_EQ(passwords.refused("u1", false), flow::Passwords::AfterRefusal::ask_again);
            EXPECT_EQ(passwords.password(), "");
            // Taken after the refusal, so the comparison below counts just the reads made by the
            // second resolve.
            const int reads = keyring.reads;
            EXPECT_FALSE(passwords.resolve("u1", home)) << "the person types the next one";
            EXPECT_EQ(keyring.reads, reads) << "the keyring is not asked again";
        });
        // Taking the notice also empties it, so a second call gives an empty text. A refused
        // keyring password leaves no notice at all.
        EXPECT_EQ(passwords.take_notice(), c.notice);
        EXPECT_EQ(passwords.take_notice(), "") << "said once";
    }
}

TEST_F(LoginPart, FifthRefusalSkipsOneOfSeveralAccounts) {
    flowtest::MemoryKeyring keyring;
    flow::Passwords passwords(keyring, diagnosis_);
    passwords.begin_account("first");
    // Refusals 1 to 4 ask again, and each is followed by a typed password because a refusal leaves
    // none to send. The fifth, after the loop, gives the account up.
    for (int refusal = 1; refusal < 5; ++refusal) {
        EXPECT_EQ(passwords.refused("u1", true), flow::Passwords::AfterRefusal::ask_again)
            << refusal;
        passwords.use_typed("typed " + std::to_string(refusal), false);
    }
    EXPECT_EQ(passwords.refused("u1", true), flow::Passwords::AfterRefusal::skip_account);
    // A new account starts with a clean count: u2's first refusal asks again although five
    // refusals came just before it.
    passwords.begin_account("next account's");
    EXPECT_EQ(passwords.refused("u2", true), flow::Passwords::AfterRefusal::ask_again);
    EXPECT_EQ(passwords.refused("u1", false), flow::Passwords::AfterRefusal::ask_again)
        << "one account is never skipped";
}

TEST_F(LoginPart, TypedPasswordIsStoredOnceAcceptedAndOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool reachable;
        bool remember;
        bool stored;
    };
    const Case cases[] = {
        {"remembered", true, true, true},
        {"not remembered", true, false, false},
        {"keyring out of reach", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flowtest::MemoryKeyring keyring;
        keyring.reachable = c.reachable;
        flow::Passwords passwords(keyring, diagnosis_);
        on_flow_thread([&] {
            passwords.begin_account("");
            // With no password in the run file, resolve fails both for an empty keyring and for an
            // unreachable one; keyring_out_of_reach tells the two apart.
            EXPECT_FALSE(passwords.resolve("u1", home));
            EXPECT_EQ(passwords.keyring_out_of_reach(), !c.reachable);
            // Typing alone stores nothing. The remember flag is kept until store_accepted, which
            // is called once the portal has taken the password.
            passwords.use_typed("typed", c.remember);
            passwords.store_accepted("u1", home);
        });
        EXPECT_EQ(keyring.entries.contains(keyring::password_key("u1", home)), c.stored);
        // Emptying the keyring and bringing it into reach makes a second write visible. In the
        // out-of-reach case it also shows that the missed store is not made up for later.
        keyring.entries.clear();
        keyring.reachable = true;
        on_flow_thread([&] { passwords.store_accepted("u1", home); });
        EXPECT_TRUE(keyring.entries.empty()) << "stored at the first acceptance only";
    }
}

}  // namespace
