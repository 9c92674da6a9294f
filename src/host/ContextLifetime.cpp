// When the one context exists, and who may use it meanwhile. The exports
// create and end it one at a time (host/ExportGate.h); progress events use
// it from the backend's threads at the same time, each holding it alive
// until it returns, and the end waits for those still running. From the
// start of an end until an export has a context again, progress events are
// dropped: they come from sessions that are being or have been ended.
//
// Log lines come from any thread at any time, the context's own creation
// and end among them, and must cost no lock: each counts itself in while it
// writes, and the context's install log closes only once none is left.
#include "host/ApplicationContext.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/ProcessIds.h"

namespace wqim {
namespace {

// The lines under way, counted in parts each on a cache line of its own:
// the lines of many threads count themselves in without meeting there.
constexpr int kLineCounts = 16;
struct alignas(64) LineCount {
    std::atomic<int> value{0};
};

struct Lifetime {
    std::mutex mutex;
    std::condition_variable eventsLeft;
    ApplicationContext* context = nullptr;
    int events = 0;       // progress events using the context
    bool ending = false;  // a workflow's end has begun and no export has come since

    // The context whose install log takes lines, and the lines under way.
    // A line counts itself in before it looks at the context, and a close
    // takes the context away before it looks at the count: one of them
    // sees the other. Lines count in one of two tallies, by the parity of
    // the closes so far: a close waits only for the tally of the lines that
    // began before it, so lines that keep beginning after it (a backend's
    // threads that never stop) cannot keep it waiting.
    std::atomic<ApplicationContext*> logging{nullptr};
    std::atomic<uint64_t> closes{0};
    LineCount lines[2][kLineCounts];
    std::atomic<bool> closing{false};
    std::mutex linesMutex;
    std::condition_variable linesLeft;

    bool noLineUnderWay(int tally) const {
        for (const LineCount& count : lines[tally])
            if (count.value.load() != 0)
                return false;
        return true;
    }
};

// Never destroyed: a backend thread may still report while the process ends.
Lifetime& lifetime() {
    static Lifetime* const state = new Lifetime;
    return *state;
}

// Counts a line out; the last one out of its count while a close waits
// wakes it.
void leaveLines(Lifetime& state, int tally, uint32_t count) noexcept {
    if (state.lines[tally][count].value.fetch_sub(1) != 1 || !state.closing.load())
        return;
    try {
        const std::lock_guard<std::mutex> lock(state.linesMutex);
        state.linesLeft.notify_all();
    } catch (...) {
        // Runs on any thread that logs; nothing may unwind into it.
    }
}

// Takes the context away once no progress event uses it; the caller owns it.
ApplicationContext* takeWhenUnused(Lifetime& state) {
    std::unique_lock<std::mutex> lock(state.mutex);
    state.eventsLeft.wait(lock, [&] { return state.events == 0; });
    ApplicationContext* context = state.context;
    state.context = nullptr;
    return context;
}

} // namespace

ApplicationContext& ApplicationContext::instance() {
    Lifetime& state = lifetime();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.ending = false;
    if (!state.context)
        state.context = new ApplicationContext();
    return *state.context;
}

ApplicationContext* ApplicationContext::current() {
    Lifetime& state = lifetime();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.context;
}

void ApplicationContext::destroy() { delete takeWhenUnused(lifetime()); }

void ApplicationContext::endWorkflow() {
    Lifetime& state = lifetime();
    ApplicationContext* context = nullptr;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.ending = true;
        context = state.context;
    }
    if (!context)
        return;
    // A summary that cannot be written must not keep the backend loaded or
    // the context alive for the next workflow.
    try {
        context->logSummary();
    } catch (const std::exception&) {
    }
    // A session's end may wait for a worker that is inside a progress event;
    // the events hold nothing the end holds, so they finish.
    context->backend_.terminateSessions();
    // The backend's code must stay mapped while its threads are still inside
    // this library.
    context = takeWhenUnused(state);
    context->releaseBackend();
    delete context;
}

void ApplicationContext::openLogToLines() { lifetime().logging.store(this); }

void ApplicationContext::closeLogToLines() {
    Lifetime& state = lifetime();
    ApplicationContext* self = this;
    if (!state.logging.compare_exchange_strong(self, nullptr))
        return;
    state.closing.store(true);
    const int tally = static_cast<int>(state.closes.fetch_add(1) & 1);
    {
        std::unique_lock<std::mutex> lock(state.linesMutex);
        state.linesLeft.wait(lock, [&] { return state.noLineUnderWay(tally); });
    }
    state.closing.store(false);
}

ApplicationContext::LogUse::LogUse() : count_(platform::currentThreadId() % kLineCounts) {
    Lifetime& state = lifetime();
    // A line counted into a tally that a close began to wait for meanwhile
    // counts again into the other: it may find the next context there.
    for (;;) {
        const uint64_t closes = state.closes.load();
        tally_ = static_cast<int>(closes & 1);
        state.lines[tally_][count_].value.fetch_add(1);
        if (state.closes.load() == closes)
            break;
        leaveLines(state, tally_, count_);
    }
    if (ApplicationContext* context = state.logging.load())
        log_ = context->installLog_.get();
}

ApplicationContext::LogUse::~LogUse() { leaveLines(lifetime(), tally_, count_); }

ApplicationContext::ProgressUse::ProgressUse() {
    Lifetime& state = lifetime();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.ending)
        return;
    // An event that finds no context creates one, as an export does.
    if (!state.context)
        state.context = new ApplicationContext();
    ++state.events;
    context_ = state.context;
}

ApplicationContext::ProgressUse::~ProgressUse() {
    if (!context_)
        return;
    try {
        Lifetime& state = lifetime();
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (--state.events == 0)
            state.eventsLeft.notify_all();
    } catch (...) {
        // Runs on the backend's thread; nothing may unwind into it.
    }
}

} // namespace wqim
