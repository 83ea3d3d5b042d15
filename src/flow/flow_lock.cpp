/*
 * Runs actions in the order of their calls: run_in_turn draws a number under the mutex, and a
 * detached thread waits until serving reaches it.
 */
#include "flow/flow_lock.h"

#include <thread>

namespace flow {

FlowLock::FlowLock() : state_(std::make_shared<State>()) {}

void FlowLock::run_in_turn(std::function<void()> action) {
    std::uint64_t turn = 0;
    {
        std::lock_guard lock(state_->mutex);
        turn = state_->next_turn++;
    }
    std::thread([state = state_, turn, action = std::move(action)] {
        {
            std::unique_lock lock(state->mutex);
            state->turn_changed.wait(lock, [&] { return state->serving == turn; });
        }
        struct PassTurn {
            State& state;
            ~PassTurn() {
                {
                    std::lock_guard lock(state.mutex);
                    ++state.serving;
                }
                // All are woken because each waits for its own number; a single wake could reach
                // the wrong thread and leave the next one asleep.
                state.turn_changed.notify_all();
            }
        } pass{*state};
        action();
    }).detach();
}

bool FlowLock::idle() const {
    std::lock_guard lock(state_->mutex);
    return state_->serving == state_->next_turn;
}

}  // namespace flow
