#include "portal/pauser.h"

#include <thread>

#include "webdriver/errors.h"
#include "webdriver/wait.h"

namespace portal {

PageDidNotAnswer::PageDidNotAnswer(const std::string& what, std::chrono::milliseconds limit)
    : std::runtime_error(
          "The page did not answer " + what + " within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s") {}

void Pauser::settle(double seconds, const PageCondition& answered) {
    if (waits_.fixed_pauses) {
        pause(seconds);
        return;
    }
    try {
        webdriver::poll_until(answered.holds, waits_.limit, poll_interval(), clock(),
                              answered.what);
    } catch (const webdriver::Timeout&) {
        throw PageDidNotAnswer(answered.what, waits_.limit);
    }
}

std::chrono::milliseconds Pauser::poll_interval() const {
    return waits_.fixed_pauses ? std::chrono::milliseconds(500) : std::chrono::milliseconds(100);
}

void SleepingPauser::pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

webdriver::WebDriverWait wait_up_to(webdriver::Browser& driver, const Pauser& pauser,
                                    std::chrono::milliseconds limit) {
    return webdriver::WebDriverWait(driver, limit, pauser.poll_interval(), pauser.clock());
}

}  // namespace portal
