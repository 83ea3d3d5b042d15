// How the flow knows that the portal has answered Go: the page before the click has gone,
// the new one has loaded with the chunk's dates and a result, or an alert is open; and what
// a wait that reaches its limit does.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "flow_fixture.h"

namespace flowtest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const Chunk first_chunk = april_chunks("outward")[0];
const Lines no_record_alert = {
    "[WARNING] - Alert detected after clicking Go (attempt 1): No Record Found",
    "[INFO] - No records found alert. Aborting extraction for this period."};

// The fixed pauses do not look at the page: these cases are the waits' own.
class PageWaitFixture : public FlowFixture {
  protected:
    void SetUp() override {
        if (fixed_pauses_under_test()) {
            GTEST_SKIP() << "the fixed pauses do not wait for the page";
        }
        FlowFixture::SetUp();
    }
};

struct GoCase {
    const char* name;
    std::function<void(FlowFixture&)> arrange;
    Lines records;
    harvest::TableResult::Kind answer;
    std::size_t rows = 0;
    // The fake clock when the chunk's answer is in, at least and below.
    milliseconds at_least{0};
    milliseconds below = seconds(1);
};

std::ostream& operator<<(std::ostream& out, const GoCase& c) {
    return out << c.name;
}

// Go on the page shown, and every Export to come, lie under a fixed header.
void cover_buttons(FlowFixture& f) {
    f.portal_->buttons_covered = true;
    f.session_browser().element("Go").covered = true;
}

// An update panel that answers in 6 s; a second into the wait, the page's alert cuts into the
// wait's look `command`.
std::function<void(FlowFixture&)> alert_cutting_into(const char* command, bool covered) {
    return [command, covered](FlowFixture& f) {
        f.portal_->update_panel = true;
        if (covered) {
            cover_buttons(f);
        }
        f.portal_->go_delay = seconds(6);
        ScriptedBrowser& browser = f.session_browser();
        browser.later(seconds(1), [&browser, command] {
            browser.alerts_opening_under[command] = "No Record Found";
        });
    };
}

class GoAnswer : public PageWaitFixture, public testing::WithParamInterface<GoCase> {};

TEST_P(GoAnswer, IsTakenOnceThePageHasAnswered) {
    const GoCase& c = GetParam();
    start("outward,user,secret,01/04/2024,05/04/2024");
    hold_session("report:outward");
    c.arrange(*this);
    const harvest::TableResult result = gui_->extract_table_data(first_chunk.from, first_chunk.to);
    run_posts();
    EXPECT_EQ(records(), c.records);
    EXPECT_EQ(result.kind, c.answer);
    EXPECT_EQ(result.rows.size(), c.rows);
    EXPECT_GE(pauser_->elapsed, c.at_least);
    EXPECT_LT(pauser_->elapsed, c.below);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoAnswer,
    testing::Values(
        GoCase{.name = "new_page_at_once_is_taken_without_the_4_s",
               .arrange = [](FlowFixture&) {},
               .records = {export_clicked, downloaded},
               .answer = harvest::TableResult::Kind::table,
               .rows = 5},
        GoCase{.name = "slow_whole_page_is_taken_once_loaded",
               .arrange = [](FlowFixture& f) { f.portal_->go_delay = seconds(7); },
               .records = {export_clicked, downloaded},
               .answer = harvest::TableResult::Kind::table,
               .rows = 5,
               .at_least = seconds(7),
               .below = seconds(8)},
        GoCase{.name = "update_panel_is_waited_for_past_the_4_s",
               .arrange =
                   [](FlowFixture& f) {
                       f.portal_->update_panel = true;
                       f.portal_->go_delay = seconds(7);
                   },
               .records = {export_clicked, downloaded},
               .answer = harvest::TableResult::Kind::table,
               .rows = 5,
               .at_least = seconds(7),
               .below = seconds(8)},
        GoCase{.name = "post_back_still_under_way_is_waited_for",
               .arrange =
                   [](FlowFixture& f) {
                       f.portal_->update_panel = true;
                       f.portal_->go_delay = seconds(2);
                       f.portal_->post_back_lingers = seconds(3);
                   },
               .records = {export_clicked, downloaded},
               .answer = harvest::TableResult::Kind::table,
               .rows = 5,
               .at_least = seconds(5),
               .below = seconds(6)},
        GoCase{.name = "alert_of_a_late_update_panel_answers_go",
               .arrange =
                   [](FlowFixture& f) {
                       f.portal_->update_panel = true;
                       f.portal_->go_delay = seconds(6);
                       f.portal_->go_alerts[first_chunk] = {"No Record Found"};
                   },
               .records = no_record_alert,
               .answer = harvest::TableResult::Kind::no_record,
               .at_least = seconds(6),
               .below = seconds(7)},
        GoCase{.name = "alert_that_interrupts_a_look_at_the_page_answers_go",
               // The look at the marked page's state.
               .arrange = alert_cutting_into("script", false),
               .records = no_record_alert,
               .answer = harvest::TableResult::Kind::no_record,
               .at_least = seconds(1),
               .below = seconds(2)},
        GoCase{.name = "alert_that_interrupts_the_stale_check_of_a_covered_go_answers_go",
               // The stale check of the step-by-step way.
               .arrange = alert_cutting_into("is_enabled", true),
               .records = no_record_alert,
               .answer = harvest::TableResult::Kind::no_record,
               .at_least = seconds(1),
               .below = seconds(2)},
        GoCase{.name = "covered_buttons_are_clicked_by_the_driver",
               .arrange = cover_buttons,
               .records = {export_clicked, downloaded},
               .answer = harvest::TableResult::Kind::table,
               .rows = 5},
        GoCase{.name = "covered_buttons_of_an_update_panel_are_clicked_by_the_driver",
               .arrange =
                   [](FlowFixture& f) {
                       f.portal_->update_panel = true;
                       cover_buttons(f);
                       f.portal_->go_delay = seconds(7);
                   },
               .records = {export_clicked, downloaded},
               .answer = harvest::TableResult::Kind::table,
               .rows = 5,
               .at_least = seconds(7),
               .below = seconds(8)},
        GoCase{.name = "no_record_in_the_page_ends_the_chunk",
               .arrange =
                   [](FlowFixture& f) {
                       f.portal_->update_panel = true;
                       f.portal_->go_delay = seconds(5);
                       f.portal_->no_record_in_page = {first_chunk};
                   },
               .records = {"[INFO] - No records found on the page. Aborting extraction for this "
                           "period."},
               .answer = harvest::TableResult::Kind::no_record,
               .at_least = seconds(5),
               .below = seconds(6)},
        GoCase{.name = "answer_past_the_limit_fails_each_attempt",
               .arrange =
                   [](FlowFixture& f) {
                       f.portal_->update_panel = true;
                       f.portal_->go_delay = seconds(600);
                   },
               .records = {attempt_error(1, "The page did not answer Go within 60 s"),
                           saved_page("chunk"),
                           attempt_error(2, "The page did not answer Go within 60 s"),
                           saved_page("chunk", 2),
                           attempt_error(3, "The page did not answer Go within 60 s"),
                           saved_page("chunk", 3)},
               .answer = harvest::TableResult::Kind::failed,
               .at_least = seconds(180),
               .below = seconds(190)}),
    [](const testing::TestParamInfo<GoCase>& info) { return std::string(info.param.name); });

// From config.env through start-up to the waits of a harvest in an attached browser.
TEST_F(PageWaitFixture, LimitComesFromTheSetting) {
    std::ofstream(data_folder() / "config.env") << "PAGE_WAIT_SECONDS=20\n";
    start("outward,user,secret,01/04/2024,05/04/2024");
    launcher_->port_open = true;
    launcher_->attached_page = "mainmenu";
    portal_->update_panel = true;
    portal_->go_delay = seconds(600);
    gui_->start_flow();
    run_posts();
    const Lines all = records();
    EXPECT_NE(std::find(all.begin(), all.end(),
                        attempt_error(1, "The page did not answer Go within 20 s")),
              all.end())
        << testing::PrintToString(all);
}

// An export that never arrives fails each attempt once the download limit of config.env has
// passed, not the 30 s of before.
TEST_F(PageWaitFixture, DownloadLimitComesFromTheSetting) {
    std::ofstream(data_folder() / "config.env") << "DOWNLOAD_WAIT_SECONDS=7\n";
    start("outward,user,secret,01/04/2024,05/04/2024");
    launcher_->port_open = true;
    launcher_->attached_page = "mainmenu";
    portal_->export_never = {first_chunk};
    gui_->start_flow();
    run_posts();
    const Lines all = records();
    EXPECT_EQ(
        std::count(all.begin(), all.end(), attempt_error(1, "Excel export download timed out!")), 1)
        << testing::PrintToString(all);
    // Three attempts, each waiting 7 s for its download, with the pages' own pauses beside.
    EXPECT_GE(pauser_->elapsed, seconds(21));
    EXPECT_LT(pauser_->elapsed, seconds(60));
}

// The fields' dates are part of the answer: a result shown while the fields hold other dates
// is not this chunk's yet.
TEST_F(PageWaitFixture, ResultBesideOtherDatesIsNotTheAnswer) {
    start("outward,user,secret,01/04/2024,05/04/2024");
    hold_session("report:outward");
    portal_->update_panel = true;
    ScriptedBrowser& browser = session_browser();
    Element& go = browser.element("Go");
    go.on_click = [&browser, answer = go.on_click] {
        answer();
        // The page's script shows other dates for 3 s.
        browser.element("from").value = "26/03/2024";
        browser.later(seconds(3), [&browser] { browser.element("from").value = "01/04/2024"; });
    };
    const harvest::TableResult result = gui_->extract_table_data(first_chunk.from, first_chunk.to);
    run_posts();
    EXPECT_GE(pauser_->elapsed, seconds(3));
    EXPECT_EQ(result.kind, harvest::TableResult::Kind::table);
    EXPECT_EQ(result.rows.size(), 5u);
}

// Four chunks, the third answered 7 s late: every chunk's rows once, in order.
struct SlowChunkCase {
    const char* name;
    bool update_panel;
};

std::ostream& operator<<(std::ostream& out, const SlowChunkCase& c) {
    return out << c.name;
}

class SlowChunk : public PageWaitFixture, public testing::WithParamInterface<SlowChunkCase> {};

TEST_P(SlowChunk, KeepsEveryChunksOwnRows) {
    start("outward,user,secret,01/04/2024,20/04/2024");
    hold_session("mainmenu");
    portal_->update_panel = GetParam().update_panel;
    const auto chunks = april_chunks("outward", 20);
    portal_->chunk_go_delays[chunks[2]] = seconds(7);
    gui_->run_report_download();
    run_posts();
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, chunks)));
    EXPECT_EQ(portal_->go_clicks, chunks);
    EXPECT_EQ(exits, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowChunk,
                         testing::Values(SlowChunkCase{"whole_page", false},
                                         SlowChunkCase{"update_panel", true}),
                         [](const testing::TestParamInfo<SlowChunkCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace flowtest
