/*
 * Exercises flow::FlowLock and login::SubmitGate with real threads. The FlowLock tests queue
 * actions with run_in_turn, hold the first one back on a Latch where the order matters, and poll
 * with eventually until the lock is idle before they read what the actions left behind. That wait
 * matters twice, because the actions also use the test's local variables by reference. The
 * SubmitGate tests count how often pass_once lets a caller through, first through a copy of the
 * gate and then from eight threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "flow/flow_lock.h"
#include "login/submit_gate.h"

namespace {

using namespace std::chrono_literals;

// Waits, without a fixed sleep, until `done` holds or five seconds have passed.
template <typename Predicate>
bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Opens once and stays open: a wait() that begins after open() returns at once.
class Latch {
  public:
    void open() {
        {
            // The flag changes under the mutex, so a waiter cannot test it, miss the notification
            // and then sleep for good.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(FlowLock, RunsWaitingActionsOneAtATimeInPressOrder) {
    flow::FlowLock lock;
    Latch first_may_end;
    std::mutex order_mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};

    auto action = [&](int press) {
        return [&, press] {
            const int now = ++running;
            int seen = most_running.load();
            // Raises the maximum to `now`. A failed exchange reloads `seen`, so the loop ends once
            // the stored maximum is at least `now`, whichever thread stored it.
            while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
            }
            // Only press 0 waits here, which keeps the other 23 queued until the test opens the
            // latch.
            if (press == 0) {
                first_may_end.wait();
            }
            std::this_thread::sleep_for(200us);  // widen the window for an overlap
            {
                std::lock_guard guard(order_mutex);
                order.push_back(press);
            }
            --running;
        };
    };

    constexpr int presses = 24;
    for (int press = 0; press < presses; ++press) {
        lock.run_in_turn(action(press));
    }
    // Every later press is queued behind the first, whose thread is still busy.
    EXPECT_FALSE(lock.idle());
    first_may_end.open();
    ASSERT_TRUE(eventually([&] { return lock.idle(); }));

    std::vector<int> expected(presses);
    for (int i = 0; i < presses; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_running.load(), 1);
}

TEST(FlowLock, RunInTurnNeverBlocksThePresser) {
    flow::FlowLock lock;
    Latch release;
    lock.run_in_turn([&] { release.wait(); });
    std::atomic<bool> second_ran{false};
    // Returns although the first action holds the lock.
    lock.run_in_turn([&] { second_ran = true; });
    EXPECT_FALSE(second_ran.load());
    release.open();
    ASSERT_TRUE(eventually([&] { return lock.idle(); }));
    EXPECT_TRUE(second_ran.load());
}

TEST(FlowLock, AnActionMayQueueTheNextOne) {
    // A failed submission shows a new panel whose press comes from inside the turn.
    flow::FlowLock lock;
    std::atomic<int> ran{0};
    lock.run_in_turn([&] {
        ++ran;
        lock.run_in_turn([&] { ++ran; });
    });
    // Both conditions are needed: `ran` reaches 2 inside the nested action, a moment before that
    // action's turn is over.
    ASSERT_TRUE(eventually([&] { return lock.idle() && ran == 2; }));
}

TEST(SubmitGate, LetsOnlyTheFirstPressOfAPanelThrough) {
    const login::SubmitGate panel;
    const login::SubmitGate same_panel_entry = panel;  // the Return binding shares it
    EXPECT_TRUE(panel.pass_once());
    EXPECT_FALSE(panel.pass_once());
    EXPECT_FALSE(same_panel_entry.pass_once());

    const login::SubmitGate next_panel;
    EXPECT_TRUE(next_panel.pass_once());
    EXPECT_FALSE(next_panel.pass_once());
}

TEST(SubmitGate, ConcurrentPressesPassExactlyOnce) {
    const login::SubmitGate gate;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (gate.pass_once()) {
                ++passed;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(passed.load(), 1);
}

}  // namespace
