// Dialogs and slow pages met around a family's last chunk: each is answered where it appears,
// and the walk to the next report page is made again, so the harvest goes on to its end.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "flow_fixture.h"

namespace flowtest {
namespace {

const std::string no_record = "No Record Found";
const std::string expiry_notice = "Your session will expire in 5 minutes";
const std::vector<std::string> families = {"outward", "inward", "others"};

struct DialogCase {
    const char* name;
    // Sets the case up around `last`, the last chunk of one family.
    std::function<void(FlowFixture&, const Chunk& last)> arrange;
    // The alert the program must have accepted itself, when the case opens one it meets.
    std::string accepted;
    // Whether that alert is met only by the next family's walk.
    bool met_by_the_next_walk = false;
};

std::ostream& operator<<(std::ostream& out, const DialogCase& c) {
    return out << c.name;
}

// The last chunk answers "No Record Found"; `for_the_next_walk` readies the browser at the
// export before it, as the last chunk makes no navigation of its own.
void quiet_last_chunk_then(FlowFixture& f, const Chunk& last,
                           std::function<void(ScriptedBrowser&)> for_the_next_walk) {
    f.portal_->go_alerts[last] = {no_record};
    f.portal_->on_export = [last, for_the_next_walk](ScriptedBrowser& browser, const Chunk& chunk) {
        if (chunk.family == last.family && chunk.to == "10/04/2024") {
            for_the_next_walk(browser);
        }
    };
}

const DialogCase cases[] = {
    {.name = "alert_still_open_after_its_text_came_in_an_error",
     .arrange = [](FlowFixture& f,
                   const Chunk& last) { f.portal_->go_alerts_met_by_a_command[last] = no_record; },
     .accepted = no_record},
    {.name = "alert_open_when_the_next_walk_starts",
     .arrange =
         [](FlowFixture& f, const Chunk& last) {
             f.portal_->on_export = [last](ScriptedBrowser& browser, const Chunk& chunk) {
                 if (chunk == last) {
                     browser.open_alert(expiry_notice);
                 }
             };
         },
     .accepted = expiry_notice,
     .met_by_the_next_walk = true},
    {.name = "alert_opening_during_the_navigation",
     .arrange =
         [](FlowFixture& f, const Chunk& last) {
             quiet_last_chunk_then(f, last, [](ScriptedBrowser& browser) {
                 browser.alerts_opening_under["navigate"] = expiry_notice;
             });
         },
     .accepted = expiry_notice,
     .met_by_the_next_walk = true},
    {.name = "navigation_failing_once_then_working",
     .arrange =
         [](FlowFixture& f, const Chunk& last) {
             quiet_last_chunk_then(f, last, [](ScriptedBrowser& browser) {
                 browser.failing_once["navigate"] =
                     "timeout: Timed out receiving message from renderer: 10.000";
             });
         }},
};

class DialogsAroundTheLastChunk
    : public FlowFixture,
      public testing::WithParamInterface<std::tuple<DialogCase, std::string>> {};

TEST_P(DialogsAroundTheLastChunk, HarvestGoesOnToItsEnd) {
    const auto& [c, family] = GetParam();
    const Chunk last{family, "11/04/2024", "12/04/2024"};
    // The last chunk has no rows, whichever way the portal says so.
    portal_->empty_days = {family + " 11/04/2024", family + " 12/04/2024"};
    start("all,user,secret,01/04/2024,12/04/2024");
    const auto browser = hold_session("mainmenu");
    c.arrange(*this, last);
    gui_->run_report_download();
    run_posts();

    const Trace trace = this->trace();
    ASSERT_FALSE(trace.statuses.empty());
    EXPECT_EQ(trace.statuses.back(), "Download Completed Successfully!");
    EXPECT_EQ(trace.exits, (std::vector<int>{0}));
    for (const std::string& each : families) {
        EXPECT_EQ(read_file(data_folder() / ("ewaybill_" + each + ".csv")),
                  csv_bytes(ScriptedPortal::header(), rows_of(*portal_, april_chunks(each))))
            << each;
    }
    const bool walk_follows = family != families.back();
    if (!c.accepted.empty() && (walk_follows || !c.met_by_the_next_walk)) {
        const auto& actions = browser->actions;
        EXPECT_NE(std::find(actions.begin(), actions.end(), "accept alert " + c.accepted),
                  actions.end());
        EXPECT_FALSE(browser->alert_open());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogsAroundTheLastChunk,
    testing::Combine(testing::ValuesIn(cases), testing::ValuesIn(families)),
    [](const testing::TestParamInfo<std::tuple<DialogCase, std::string>>& info) {
        return std::string(std::get<0>(info.param).name) + "_on_" + std::get<1>(info.param);
    });

}  // namespace
}  // namespace flowtest
