#pragma once
// TEST FIXTURE: polls `done` until it holds or ten seconds pass; for states
// that another thread or process reaches with no event to wait on.

#include <chrono>
#include <thread>

template <typename Predicate> bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
