// Files the program writes must not outlive a run that ends part-way: a close while a file is
// written leaves no part of it, and a run that was killed has its leftovers removed next time.
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "flow_fixture.h"
#include "harvest/output/replacement_file.h"
#include "harvest/output/replacing_file.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* quick_run = "outward,user,secret,10/04/2024,09/04/2024";

class Leftovers : public FlowFixture {
  protected:
    std::set<std::string> data_files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data_folder())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// A worker part-way through the harvest's CSV file and its workbook when the window closes.
TEST_F(Leftovers, CloseWhileFilesAreWrittenLeavesNoPartOfThem) {
    std::ofstream(data_folder() / "ewaybill_outward.csv") << "complete, from an earlier run";
    start(quick_run);
    harvest::ReplacementFile csv(data_folder() / "ewaybill_outward.csv");
    csv.write("\xEF\xBB\xBFsep=,\nhalf a row");
    harvest::ReplacingFile workbook(data_folder() / "ewaybill_outward.xlsx");
    std::ofstream(workbook.temporary()) << "PK half a workbook";

    gui_->close_window();
    EXPECT_EQ(exits, std::vector<int>{0});
    // Both were removed, last before the exit.
    const Lines records = this->records();
    ASSERT_GE(records.size(), 2u);
    const std::string removed = "[INFO] - Removed the unfinished file ";
    const std::string& csv_record = records[records.size() - 2];
    EXPECT_TRUE(csv_record.starts_with(removed + "~/Orvane/.ewaybill_outward.csv.")) << csv_record;
    EXPECT_EQ(records.back(), removed + home_text(workbook.temporary().string()));
    // The worker goes on until the process ends, but cannot rename what it wrote into place.
    EXPECT_THROW(csv.commit(), std::runtime_error);
    EXPECT_THROW(workbook.commit(), std::runtime_error);
    EXPECT_EQ(data_files(), (std::set<std::string>{"ewaybill_outward.csv", "login3.txt"}));
    EXPECT_EQ(read_file(data_folder() / "ewaybill_outward.csv"), "complete, from an earlier run");
}

// Runs a reaction on the thread that logs a record. No lock of its own: a record that another
// thread logs meanwhile is never held up by the reaction.
class RecordReaction final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
  public:
    explicit RecordReaction(std::function<void(const std::string&)> react)
        : react_(std::move(react)) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        react_(std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

  private:
    std::function<void(const std::string&)> react_;
};

// The window closes after the first family's CSV file and before the second's: the close
// waits for both, which then stand complete, instead of ending the process on the second.
TEST_F(Leftovers, CloseWhileTheCsvFilesAreWrittenWaitsForThem) {
    start("all,user,secret,01/04/2024,05/04/2024");
    hold_session("mainmenu");
    std::promise<void> first_file_saved;
    std::atomic<bool> closed = false;
    bool closed_before_the_second_file = false;
    auto reaction = std::make_shared<RecordReaction>([&](const std::string& record) {
        if (!record.starts_with("outward report saved")) {
            return;
        }
        first_file_saved.set_value();
        // Time for a close that does not wait to end the process.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!closed && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        closed_before_the_second_file = closed;
    });
    spdlog::default_logger()->sinks().push_back(reaction);
    auto worker = std::async(std::launch::async, [this] { gui_->run_report_download(); });
    first_file_saved.get_future().wait();
    gui_->close_window();
    closed = true;
    worker.get();
    std::erase(spdlog::default_logger()->sinks(), reaction);

    EXPECT_FALSE(closed_before_the_second_file);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(read_file(data_folder() / "ewaybill_inward.csv"),
              csv_bytes(ScriptedPortal::header(), rows_of(*portal_, april_chunks("inward", 5))));
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_inward.partial.csv"));
}

// A run killed while writing left its temporary files; the next run takes them away.
TEST_F(Leftovers, TemporaryFilesOfAKilledRunGoAtTheNextStart) {
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::_exit(0);
    }
    ::waitpid(killed, nullptr, 0);
    const std::string left = ".ewaybill_outward.csv." + std::to_string(killed) + ".part3";
    std::ofstream(data_folder() / left) << "half a row";
    start(quick_run);
    EXPECT_EQ(data_files(), std::set<std::string>{"login3.txt"});
    EXPECT_NE(home_text(log_->text())
                  .find("[INFO] - Removed a temporary file that an earlier run left: ~/Orvane/" +
                        left + "\n"),
              std::string::npos)
        << log_->text();
}

// A run killed mid-download left the browser's partial export and its mark; the next run
// removes that export, and leaves the user's own partial download from before the mark.
TEST_F(Leftovers, APartialExportOfAKilledRunGoesAtTheNextStart) {
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::_exit(0);
    }
    ::waitpid(killed, nullptr, 0);
    fs::create_directories(downloads());
    const auto now = fs::file_time_type::clock::now();
    const auto users = downloads() / "CommonReport (1).xls.crdownload";
    const auto ours = downloads() / "CommonReport.xls.crdownload";
    const auto other = downloads() / "report.xls.crdownload";
    for (const auto& file : {users, ours, other}) {
        std::ofstream(file) << "part";
    }
    fs::last_write_time(users, now - std::chrono::hours(1));
    const auto mark = data_folder() / (".ewaybill_download." + std::to_string(killed));
    std::ofstream(mark) << "\n";
    fs::last_write_time(mark, now - std::chrono::minutes(1));
    // A mark of a process still running says nothing yet.
    fs::create_directories(data_folder() / "alice");
    const auto running =
        data_folder() / "alice" / (".ewaybill_download." + std::to_string(::getppid()));
    std::ofstream(running) << "\n";
    fs::last_write_time(running, now - std::chrono::hours(2));

    start(quick_run);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_TRUE(fs::exists(users)) << "made before the program's click";
    EXPECT_TRUE(fs::exists(other)) << "not the portal's export";
    EXPECT_TRUE(fs::exists(running));
    EXPECT_NE(home_text(log_->text())
                  .find("[INFO] - Removed a download that an earlier run left: "
                        "~/Downloads/CommonReport.xls.crdownload\n"),
              std::string::npos)
        << log_->text();
}

}  // namespace
}  // namespace flowtest
