#pragma once

#include <atomic>
#include <memory>

namespace login {

// One per shown panel: its first Submit (button or Return) goes through and
// every later one is dropped, so a captcha or OTP is never sent twice.
// Copies share the gate, so the button and the entry hold the same one.
class SubmitGate {
  public:
    bool pass_once() const { return !used_->exchange(true); }

  private:
    std::shared_ptr<std::atomic<bool>> used_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace login
