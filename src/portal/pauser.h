#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace webdriver {
class Browser;
class WebDriverWait;
}  // namespace webdriver

namespace portal {

// How the flow gives the page time: waits for what each pause stands for, or fixed pauses.
struct PageWaits {
    bool fixed_pauses = false;
    std::chrono::milliseconds limit = std::chrono::seconds(60);
    std::chrono::milliseconds download_limit = std::chrono::seconds(30);
};

// What a wait for the page waits for: `holds` answers whether the page has answered yet.
struct PageCondition {
    std::string what;  // named in the failure: "The page did not answer {what} within N s"
    std::function<bool()> holds;
};

// A wait for the page that reached its limit.
class PageDidNotAnswer : public std::runtime_error {
  public:
    PageDidNotAnswer(const std::string& what, std::chrono::milliseconds limit);
};

// The flow's pauses and the clock of its bounded waits, in one object, so a test can record
// the pauses and run the waits on a clock of its own.
class Pauser {
  public:
    virtual ~Pauser() = default;
    // A fixed pause, kept in both ways of waiting (time for the person to read a status).
    virtual void pause(double seconds) = 0;
    virtual const platform::Clock& clock() const = 0;

    // A pause that stands for the page's answer: `seconds` long with fixed pauses; otherwise
    // a wait until `answered` holds, polled every 100 ms up to the limit, which then throws
    // PageDidNotAnswer. Element lookups that find nothing or a stale element count as "not
    // yet"; every other error reaches the caller.
    virtual void settle(double seconds, const PageCondition& answered);

    void use(const PageWaits& waits) { waits_ = waits; }
    const PageWaits& waits() const { return waits_; }
    bool fixed_pauses() const { return waits_.fixed_pauses; }
    // How often bounded waits look: as today with fixed pauses, else every 100 ms.
    std::chrono::milliseconds poll_interval() const;

  private:
    PageWaits waits_;
};

// The program's: pauses sleep for their length and waits run on the real clock.
class SleepingPauser final : public Pauser {
  public:
    void pause(double seconds) override;
    const platform::Clock& clock() const override { return clock_; }

  private:
    platform::Clock clock_;
};

// A wait of up to `limit` on the pauser's clock, polling at the pauser's interval.
webdriver::WebDriverWait wait_up_to(webdriver::Browser& driver, const Pauser& pauser,
                                    std::chrono::milliseconds limit);

}  // namespace portal
