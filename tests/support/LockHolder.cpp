/*
 * Hands a log file's lock between two threads: the constructor returns once its thread is past
 * lock.wait(), and letGo() once that thread has called release() and ended.
 */
#include "LockHolder.h"

#include "logfiles/LogFileLock.h"

namespace wqim::test {

LockHolder::LockHolder(const std::u16string& logPath)
    : thread_([this, logPath] {
          mira::LogFileLock lock;
          lock.create(logPath);
          lock.wait();
          std::unique_lock<std::mutex> guard(mutex_);
          held_ = true;
          changed_.notify_all();
          // Waiting gives up the mutex, which letGo() needs to set letGo_.
          changed_.wait(guard, [this] { return letGo_; });
          lock.release();
      }) {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [this] { return held_; });
}

void LockHolder::letGo() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        letGo_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

} // namespace wqim::test
