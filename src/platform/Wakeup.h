// Where threads sleep until another wakes them, in the cheapest sleep each
// platform has: the C++ library's (a futex) on POSIX; a slim reader/writer
// lock and a condition variable on Windows, which Wine also serves without
// a round trip to its server.
#pragma once

namespace wqim::platform {

class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Sleeps until ready() holds; ready is asked under the wakeup's lock,
    // so that a wakeAll after what it looks at has changed is never missed.
    template <typename Ready> void waitUntil(Ready&& ready) {
        lock();
        while (!ready())
            sleep();
        unlock();
    }
    // Wakes every sleeper, once its ready() may hold.
    void wakeAll();

private:
    void lock();
    void unlock();
    void sleep();  // with the lock held; it holds it again when it returns

    struct State;
    State* state_;
};

} // namespace wqim::platform
