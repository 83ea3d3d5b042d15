// Ctrl+C while a command writes: its temporary file goes, and the process ends by the signal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harvest/output/temporary_files.h"
#include "store_cli/signal_clean_up.h"
#include "store_scratch.h"

namespace {

using CommandSignal = StoreScratch;

// The files of `folder` whose names start with a dot: the temporary ones.
int temporary_files(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().filename().string().starts_with(".") ? 1 : 0;
    }
    return count;
}

TEST_F(CommandSignal, CtrlCRemovesTheFileBeingWrittenAndEndsByTheSignal) {
    const auto target = dir_ / "outward.csv";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        store_cli::run_cleaning_up_on_signal([&] {
            std::ofstream(harvest::begin_temporary_file(target)) << "half a file";
            ::kill(::getpid(), SIGINT);
            for (;;) {  // the signal ends the process
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return 0;
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(temporary_files(dir_), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CommandSignal, WithoutASignalTheCommandsStatusComesBack) {
    EXPECT_EQ(store_cli::run_cleaning_up_on_signal([] { return 3; }), 3);
}

}  // namespace
