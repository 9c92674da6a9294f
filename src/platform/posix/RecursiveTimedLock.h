// A recursive mutex with a timed wait, made of a plain mutex and a
// condition variable. It stands in for std::recursive_timed_mutex, whose
// timed wait (pthread_mutex_clocklock) ThreadSanitizer of this toolchain does
// not see: it then takes every later unlock for one by a thread that never
// locked. Both pieces here are ones it follows.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wqim::platform {

class RecursiveTimedLock {
public:
    template <typename Clock, typename Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(mutex_);
        if (depth_ > 0 && owner_ == self) {
            ++depth_;
            return true;
        }
        if (!free_.wait_until(guard, deadline, [this] { return depth_ == 0; }))
            return false;
        owner_ = self;
        depth_ = 1;
        return true;
    }

    // The owner only, once per successful wait.
    void unlock() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (--depth_ == 0) {
            owner_ = std::thread::id();
            free_.notify_one();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;
};

} // namespace wqim::platform
