// A lock among the threads of this process that its holder may enter again.
//
// Threads get it in the order they asked for it, on every platform: each
// takes a ticket and waits for its number, spinning for a short while (a
// record takes a few microseconds), then yielding its core, and sleeping
// only through a long wait. A lock that a releasing thread may take straight
// back (a Windows critical section is one) lets one busy thread keep the
// others out for a hundred milliseconds, under Wine for seconds.
#pragma once

namespace wqim::platform {

class ThreadLock {
public:
    ThreadLock();
    ~ThreadLock();
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;

    void enter();
    void leave();

private:
    struct State;
    State* state_;
};

} // namespace wqim::platform
