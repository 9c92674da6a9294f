// When the one context exists, and who may use it meanwhile. The exports
// create and end it one at a time (host/ExportGate.h); progress events use
// it from the backend's threads at the same time, each holding it alive
// until it returns, and the end waits for those still running. From the
// start of an end until an export has a context again, progress events are
// dropped: they come from sessions that are being or have been ended.
#include "host/ApplicationContext.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace wqim {
namespace {

struct Lifetime {
    std::mutex mutex;
    std::condition_variable eventsLeft;
    ApplicationContext* context = nullptr;
    int events = 0;       // progress events using the context
    bool ending = false;  // a workflow's end has begun and no export has come since
};

// Never destroyed: a backend thread may still report while the process ends.
Lifetime& lifetime() {
    static Lifetime* const state = new Lifetime;
    return *state;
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
