/*
 * Gives the part tests a folder of their own and a sink that records what a part reports. A
 * fixture derives from ScratchFolder, hands folder_ and sink_ to the part under test, and reads
 * the recorded lists afterwards. A derived SetUp or TearDown must call the one here, or the folder
 * is not made or not removed.
 */
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "flow/status_sink.h"

namespace partstest {

// What a part reported, in order; "raise: TEXT" for a status that raises the window.
class RecordingSink final : public flow::StatusSink {
  public:
    void updateStatus(const std::string& text) override { add(text); }
    void updateStatusAndRaise(const std::string& text) override { add("raise: " + text); }
    void updateProgressBar(int value) override {
        std::lock_guard lock(mutex_);
        progress.push_back(value);
    }

    std::vector<std::string> statuses;
    std::vector<int> progress;

  private:
    void add(const std::string& text) {
        std::lock_guard lock(mutex_);
        statuses.push_back(text);
    }
    // Guards the appends alone. The lists are public and read without it, so read them when no
    // other thread is reporting.
    std::mutex mutex_;
};

// A folder of the test's own, gone after the test.
class ScratchFolder : public testing::Test {
  protected:
    void SetUp() override {
        const auto* unit = testing::UnitTest::GetInstance();
        // The process id and the test's name keep tests that run side by side out of each other's
        // folders.
        folder_ =
            std::filesystem::temp_directory_path() / ("parts_" + std::to_string(getpid()) + "_" +
                                                      unit->current_test_info()->test_suite_name() +
                                                      "_" + unit->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    RecordingSink sink_;
};

}  // namespace partstest
