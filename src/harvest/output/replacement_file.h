#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "harvest/output/replacing_file.h"

namespace harvest {

// A ReplacingFile that is written through this object: renamed over its target by commit(),
// removed without it. Failures throw std::runtime_error naming the target.
class ReplacementFile {
  public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Unbuffered: give it large pieces.
    void write(std::string_view bytes);
    // Closes the file complete under its temporary name; commit() then only renames it.
    void finish();
    void commit();

  private:
    [[noreturn]] void fail(const char* what, int error);

    ReplacingFile place_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    bool finished_ = false;
};

}  // namespace harvest
