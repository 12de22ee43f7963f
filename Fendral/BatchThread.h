// A job run on a thread of its own, at batch priority: the thread never
// takes the processor from the one that started it and runs where a
// processor is free. Where no thread can be made, the job runs at once on
// the caller's. Wait() before using what the job makes; the destructor
// waits too.
#pragma once

#include <functional>
#include <memory>
#include <pthread.h>

class BatchThread {
public:
    // The job must not throw; if it does, the rest of it is skipped.
    explicit BatchThread(std::function<void()> job);
    ~BatchThread();
    BatchThread(const BatchThread&) = delete;
    BatchThread& operator=(const BatchThread&) = delete;

    void Wait();

private:
    static void* Run(void* job) noexcept;

    std::unique_ptr<std::function<void()>> job_;
    pthread_t thread_{};
    bool running_ = false;
};
