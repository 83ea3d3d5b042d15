#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace harvest {

// A file written under a temporary name beside its target and renamed over the target by
// commit(), so an existing file stays whole when writing fails. Without commit() the
// temporary file is removed. Failures throw std::runtime_error naming the target.
class ReplacementFile {
  public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Unbuffered: give it large pieces.
    void write(std::string_view bytes);
    void commit();

  private:
    [[noreturn]] void fail(const char* what, int error);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    bool committed_ = false;
};

}  // namespace harvest
