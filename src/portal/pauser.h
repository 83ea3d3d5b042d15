#pragma once

#include <chrono>

#include "platform/clock.h"

namespace webdriver {
class Browser;
class WebDriverWait;
}  // namespace webdriver

namespace portal {

// The flow's fixed pauses and the clock of its bounded waits, in one object, so a test
// can record the pauses and run the waits on a clock of its own.
class Pauser {
  public:
    virtual ~Pauser() = default;
    // A fixed pause that gives the page time after an action.
    virtual void pause(double seconds) = 0;
    virtual const platform::Clock& clock() const = 0;
};

// The program's: pauses sleep for their length and waits run on the real clock.
class SleepingPauser final : public Pauser {
  public:
    void pause(double seconds) override;
    const platform::Clock& clock() const override { return clock_; }

  private:
    platform::Clock clock_;
};

// A wait of up to `limit` on the pauser's clock, polling every 0.5 s.
webdriver::WebDriverWait wait_up_to(webdriver::Browser& driver, const Pauser& pauser,
                                    std::chrono::milliseconds limit);

}  // namespace portal
