#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A folder of the test's own for the files a writer makes, gone after the test.
class ScratchFolder : public testing::Test {
  protected:
    void SetUp() override {
        const auto* unit = testing::UnitTest::GetInstance();
        dir_ = std::filesystem::temp_directory_path() /
               ("harvest_" + std::to_string(unit->random_seed()) + "_" +
                unit->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // What the folder holds, by name, temporary files included.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            result.push_back(entry.path().filename().string());
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    std::filesystem::path dir_;
};
