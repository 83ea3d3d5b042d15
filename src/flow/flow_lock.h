#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace flow {

// Panel actions drive the one browser session, so they run one at a time and
// in the order of the presses. std::mutex wakes waiters in no set order, so
// each press takes a numbered turn on the GUI thread and its thread waits for it.
class FlowLock {
  public:
    FlowLock();

    // Takes the next turn now and runs `action` on a new detached thread once
    // every earlier action has returned. Never blocks the caller.
    void run_in_turn(std::function<void()> action);

    // True when no action runs or waits.
    bool idle() const;

  private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable turn_changed;
        std::uint64_t next_turn = 0;
        std::uint64_t serving = 0;
    };
    // Shared with the threads, so a thread still leaving its turn never
    // outlives what it touches.
    std::shared_ptr<State> state_;
};

}  // namespace flow
