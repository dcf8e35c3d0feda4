#pragma once
// Lets background loads run only while the ResourceManager that serves them
// lives. A load enters the gate before touching the manager or the kernel and
// leaves it when done; the manager's destructor closes the gate, waiting for
// the loads inside, so loads still queued afterwards find it closed and do
// nothing, and their completions install nothing.
//
// Threads: enter and leave on workers, close and closed on the main thread.

#include <condition_variable>
#include <mutex>

class LoadGate {
public:
    // False once the gate is closed; a true result must be paired with leave().
    bool enter();
    void leave();
    // Refuses new entries and waits until every entered load has left.
    void close();
    bool closed() const;

    // Enters on construction and leaves on destruction when it got in.
    class Pass {
    public:
        explicit Pass(LoadGate& gate) : gate_(gate), entered_(gate.enter()) {}
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() {
            if (entered_) {
                gate_.leave();
            }
        }
        explicit operator bool() const { return entered_; }

    private:
        LoadGate& gate_;
        bool entered_;
    };

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int active_ = 0;      // guarded by mutex_
    bool closed_ = false; // guarded by mutex_
};
