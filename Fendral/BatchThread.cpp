#include "BatchThread.h"

#include <sched.h>

BatchThread::BatchThread(std::function<void()> job)
    : job_(std::make_unique<std::function<void()>>(std::move(job)))
{
    // A new thread of normal priority may take the processor from the one
    // that made it for a few milliseconds; a batch thread waits for a free
    // one instead (no privilege needed).
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        sched_param priority{};
        priority.sched_priority = 0;
        if (pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED) == 0 &&
            pthread_attr_setschedpolicy(&attributes, SCHED_BATCH) == 0 &&
            pthread_attr_setschedparam(&attributes, &priority) == 0) {
            running_ = pthread_create(&thread_, &attributes, Run, job_.get()) == 0;
        }
        pthread_attr_destroy(&attributes);
    }
    if (!running_) {
        running_ = pthread_create(&thread_, nullptr, Run, job_.get()) == 0;
    }
    if (!running_) {
        Run(job_.get());
    }
}

BatchThread::~BatchThread() { Wait(); }

void BatchThread::Wait()
{
    if (running_) {
        pthread_join(thread_, nullptr);
        running_ = false;
    }
}

void* BatchThread::Run(void* job) noexcept
{
    try {
        (*static_cast<std::function<void()>*>(job))();
    } catch (...) {
        // Nothing waits for a result that could report it.
    }
    return nullptr;
}
