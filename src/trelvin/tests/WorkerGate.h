#pragma once
// TEST FIXTURE: tasks that hold workers of a task manager until the gate is
// opened (at the latest when it is destroyed), so that a task added after
// them waits in the queue: a load that is still running, made without a
// file that blocks its reader. Declare it after the task manager it fills,
// so that it opens before the manager joins its workers.

#include "vandril/core/TaskManager.h"

#include <cstddef>
#include <future>

class WorkerGate {
public:
    // Holds `workers` workers; a manager's tasks are taken first in, first
    // out, so with all its workers held nothing queued later runs.
    WorkerGate(TaskManager& tasks, size_t workers) {
        const std::shared_future<void> opened = gate_.get_future().share();
        for (size_t i = 0; i < workers; ++i) {
            tasks.addTask(0, [opened] { opened.wait(); });
        }
    }
    ~WorkerGate() { open(); }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    void open() {
        if (!open_) {
            open_ = true;
            gate_.set_value();
        }
    }

private:
    std::promise<void> gate_;
    bool open_ = false;
};
