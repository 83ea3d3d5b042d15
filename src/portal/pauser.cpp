#include "portal/pauser.h"

#include <thread>

#include "webdriver/wait.h"

namespace portal {

void SleepingPauser::pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

webdriver::WebDriverWait wait_up_to(webdriver::Browser& driver, const Pauser& pauser,
                                    std::chrono::milliseconds limit) {
    return webdriver::WebDriverWait(driver, limit, std::chrono::milliseconds(500), pauser.clock());
}

}  // namespace portal
