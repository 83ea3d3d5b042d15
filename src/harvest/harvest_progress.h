#pragma once

#include <cstddef>

namespace harvest {

// The bar runs from 60 to 100 in equal steps, one per date chunk of every family.
class HarvestProgress {
  public:
    HarvestProgress(std::size_t families, std::size_t chunks);

    void advance() { value_ += step_; }
    double value() const { return value_; }
    // The truncated value, as the bar shows it.
    int bar_value() const { return static_cast<int>(value_); }

  private:
    double step_;
    double value_ = 60.0;
};

}  // namespace harvest
