/*
 * Implements a test scheduler whose clock moves only through advance. Posted tasks wait in a
 * locked queue, and timed tasks in a map ordered by due time and scheduling sequence, with mKeys
 * mapping each id to its key so cancel can find it. advance drains the queue, then runs the due
 * timed tasks one by one with the clock set to each, grouping them into passes.
 */
#include "platform/Foundation/VirtualScheduler.h"

#include <memory>

VirtualScheduler::VirtualScheduler() : mMainThread(std::this_thread::get_id()) {}

int64_t VirtualScheduler::now() const {
    std::lock_guard lock(mMutex);
    return mNow;
}

Scheduler::TaskId VirtualScheduler::scheduleAfter(int64_t delayMs, Task task) {
    const TaskId id = mNextId++;
    // Negative delays count as 0; the sequence breaks ties, so tasks due at the same time run in
    // the order they were scheduled.
    const std::pair key{now() + std::max<int64_t>(delayMs, 0), mSequence++};
    mTimed.emplace(key, std::pair{id, std::move(task)});
    mKeys.emplace(id, key);
    return id;
}

bool VirtualScheduler::cancel(TaskId id) {
    auto it = mKeys.find(id);
    if (it == mKeys.end()) return false;
    mTimed.erase(it->second);
    mKeys.erase(it);
    return true;
}

void VirtualScheduler::post(Task task) {
    std::lock_guard lock(mMutex);
    mQueue.push_back(std::move(task));
}

void VirtualScheduler::postAndWait(Task task) {
    // On the main thread the task runs at once, since waiting there would block the only thread
    // that drains the queue.
    if (isMainThread()) {
        task();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done{false};
    };
    auto done = std::make_shared<Done>();
    post([task = std::move(task), done] {
        task();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    });
    std::unique_lock lock(done->mutex);
    done->changed.wait(lock, [&] { return done->done; });
}

bool VirtualScheduler::isMainThread() const {
    return std::this_thread::get_id() == mMainThread;
}

size_t VirtualScheduler::runPending() {
    size_t ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mMutex);
            if (mQueue.empty()) return ran;
            task = std::move(mQueue.front());
            mQueue.pop_front();
        }
        // The task runs outside the lock, so it may post, and what it posts runs in this same
        // drain.
        task();
        ++ran;
    }
}

size_t VirtualScheduler::pendingCount() const {
    std::lock_guard lock(mMutex);
    return mQueue.size();
}

void VirtualScheduler::advance(int64_t ms) {
    const int64_t end = now() + std::max<int64_t>(ms, 0);
    runPending();
    while (!mTimed.empty() && mTimed.begin()->first.first <= end) {
        auto first = mTimed.begin();
        const auto [due, sequence] = first->first;
        // A new pass starts when none runs, when the task is due later than the pass, or when it
        // was scheduled after the pass began. E.g. a task scheduled with delay 0 by a task of the
        // pass at time 10 gets a sequence of at least mPassEnd, so it opens the next pass.
        if (!mPassRunning || due > mPassDue || sequence >= mPassEnd) {
            ++mPasses;
            mPassRunning = true;
            mPassDue = due;
            mPassEnd = mSequence;
        }
        {
            std::lock_guard lock(mMutex);
            // Written under the lock because now() may be read from any thread.
            mNow = due;
        }
        Task task = std::move(first->second.second);
        mKeys.erase(first->second.first);
        mTimed.erase(first);
        task();
        runPending();
    }
    mPassRunning = false;
    std::lock_guard lock(mMutex);
    // The clock ends at the window's end even when the last task ran earlier.
    mNow = end;
}
