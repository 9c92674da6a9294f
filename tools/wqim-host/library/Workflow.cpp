/*
 * Drives one run of the loaded library from the main thread. The callbacks turn notifications and
 * log lines into events in one shared queue; pump() takes them out, keeps the exit code and the
 * count of final events, and hands them to the reporter. Starting, acting, querying and ending
 * each call an export and drain the queue around it, so events are reported close to the call that
 * caused them. An operation is pending while fewer finals have been seen than are expected, and
 * Ctrl+C is acted on only inside pump().
 */
#include "Workflow.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <variant>

#include "LogFormat.h"
#include "System.h"

namespace wqimhost {
namespace {

using Event = std::variant<Notification, HostLogLine>;
using Clock = std::chrono::steady_clock;

// Filled on the library's threads, emptied on the main thread.
class EventQueue {
public:
    void push(Event event) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(event));
        }
        arrived_.notify_one();
    }

    // The next event, waiting until the deadline at most.
    std::optional<Event> pop(Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before any waiting, so a deadline already past still yields an
        // event that is queued; drain() relies on this.
        if (!arrived_.wait_until(lock, deadline, [&] { return !events_.empty(); }))
            return std::nullopt;
        Event event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Event> events_;
};

// The callbacks are plain functions that are given no Workflow, so the queue they share with
// pump() stands at file level.
EventQueue queue;

// The callbacks copy and queue: nothing slow, nothing that can throw out.
int WQIM_CDECL onProgress(const HostProgressNotification* record) {
    try {
        if (record)
            queue.push(Notification::copyOf(*record));
    } catch (...) {
    }
    return 0;
}

int WQIM_CDECL onLog(int32_t level, const wqim_char_t* module, const wqim_char_t* component,
                     const wqim_char_t* extra1, const wqim_char_t* extra2, const wqim_char_t* format, ...) {
    try {
        HostLogLine line;
        line.level = level;
        line.module = toUtf8(module);
        line.component = toUtf8(component);
        line.extra1 = toUtf8(extra1);
        line.extra2 = toUtf8(extra2);
        va_list args;
        va_start(args, format);
        line.message = formatLogMessage(format, args);
        va_end(args);
        queue.push(std::move(line));
    } catch (...) {
    }
    return 0;
}

// Actions that end with a final event of their own.
bool reportsProgress(const std::string& name) {
    // action() expects one final event for each accepted call of these names. A name missing here
    // would let waitForFinals() return while its operation still runs; "cancel" is left out
    // because it is not counted as an operation.
    return name == "install" || name == "update" || name == "uninstall" || name == "checkForUpdate" ||
           name == "retry" || name == "retryv2";
}

// The record only borrows: its pointers lead into name and request, which must outlive the library
// call. A text that is not set becomes a null pointer, which keeps it apart from an empty one.
HostRequestRecord recordFor(const wqim_char_t* name, const RequestTexts& request) {
    HostRequestRecord record{};
    record.name = name;
    record.data = request.data ? request.data->c_str() : nullptr;
    record.installFolder = request.installFolder ? request.installFolder->c_str() : nullptr;
    record.installLanguage = request.installLanguage ? request.installLanguage->c_str() : nullptr;
    return record;
}

// The longest single wait in pump(), so Ctrl+C is noticed within about 50 ms even when no event
// arrives.
const auto kPoll = std::chrono::milliseconds(50);

} // namespace

Workflow::Workflow(const Exports& exports, Reporter& reporter, const std::string& libraryPath, bool hostLog)
    : exports_(exports), reporter_(reporter), libraryPath_(libraryPath), hostLog_(hostLog) {
    // Presses counted before this workflow are not meant for it; handleInterrupts() subtracts
    // them.
    interruptBase_ = interruptCount();
}

Workflow::~Workflow() {
    try {
        // With an operation pending the library may still call back, so the workflow is then left
        // open. Exceptions stop here, as one leaving a destructor would end the program.
        if (running() && !pending())
            end();
    } catch (...) {
    }
}

int32_t Workflow::start(std::optional<int32_t> mode) {
    // Set before the start, so that what the library logs while starting is queued too.
    if (hostLog_)
        exports_.setLogger(&onLog);
    HostCallbackRecord callbacks{&onProgress};
    const int32_t result =
        mode ? exports_.startWorkflowWithMode(&callbacks, *mode) : exports_.startWorkflow(&callbacks);
    // Set after a failed start as well: running() then holds and end() still calls endWorkflow().
    started_ = true;
    startFailed_ = result != 0;
    if (result != 0)
        exitCode_ = result;
    drain();
    reporter_.started(libraryPath_, mode, result);
    return result;
}

int32_t Workflow::action(const std::string& name, const RequestTexts& request, ActionReport report) {
    const WideText wideName = fromUtf8(name);
    const HostRequestRecord record = recordFor(wideName.c_str(), request);
    // A retry keeps the name of the operation it repeats: after "install" and "retry",
    // notifications are still reported under "install".
    const bool retry = name == "retry" || name == "retryv2";
    if (!retry && reportsProgress(name))
        operation_ = name;
    if (reportsProgress(name))
        cancelSent_ = false;
    const int32_t result = exports_.userAction(&record);
    // As the library keeps it: a retry forgets the failure it retries.
    if (retry)
        exitCode_ = 0;
    // An "install" that returns 0 raises expectedFinals_ from 0 to 1, and pending() holds until
    // pump() has counted its final event. A refused action must not raise it, or waitForFinals()
    // would wait for an event nobody announced.
    if (result != 0)
        exitCode_ = result;
    else if (reportsProgress(name))
        ++expectedFinals_;
    report.name = name;
    report.result = result;
    reporter_.action(report);
    // A final event that was queued while userAction() still ran is counted only here, after
    // exitCode_ and expectedFinals_ were set, so its error code is not overwritten by the lines
    // above.
    drain();
    return result;
}

int32_t Workflow::query(const std::string& name, const std::optional<WideText>& data, QueryReport report) {
    const WideText wideName = fromUtf8(name);
    RequestTexts request;
    request.data = data;
    const HostRequestRecord record = recordFor(wideName.c_str(), request);
    void* answer = nullptr;
    const int32_t result = exports_.getInformation(&record, &answer);
    if (answer) {
        // The reference backend's form: a wide string from the C run time's malloc.
        report.answer = toUtf8(static_cast<const wqim_char_t*>(answer));
        std::free(answer);
    }
    if (result != 0)
        exitCode_ = result;
    report.name = name;
    report.result = result;
    reporter_.query(report);
    drain();
    return result;
}

// May run inside pump(), by way of handleInterrupts(), so unlike action() it does not drain; the
// loop that is running takes the events.
void Workflow::cancel() {
    const WideText name = fromUtf8("cancel");
    const HostRequestRecord record = recordFor(name.c_str(), RequestTexts());
    ActionReport report;
    report.name = "cancel";
    report.description = "cancel";
    report.result = exports_.userAction(&record);
    cancelSent_ = true;
    if (report.result != 0)
        exitCode_ = report.result;
    reporter_.action(report);
}

void Workflow::handleInterrupts() {
    const int seen = interruptCount() - interruptBase_;
    if (seen <= interruptsSeen_)
        return;
    // Two presses between two polls take interruptsSeen_ from 0 to 2: cancel is still sent once,
    // and abandoned() holds at once. What was pending is noted before the cancel, as cutShort()
    // asks about that moment.
    const bool first = interruptsSeen_ == 0;
    interruptsSeen_ = seen;
    if (first)
        pendingAtInterrupt_ = pending();
    if (first && running()) {
        reporter_.interrupted(true);
        cancel();
    }
}

template <typename Done>
bool Workflow::pump(Clock::time_point deadline, Done done) {
    for (;;) {
        handleInterrupts();
        if (done())
            return true;
        if (abandoned())
            return false;
        // With 200 ms left the wait lasts at most 50 ms, with 20 ms left at most 20.
        const auto now = Clock::now();
        // Past the deadline only what is queued already is reported.
        std::optional<Event> event = queue.pop(now >= deadline ? now : std::min(deadline, now + kPoll));
        if (!event) {
            if (Clock::now() >= deadline)
                return false;
            continue;
        }
        if (const auto* n = std::get_if<Notification>(&*event)) {
            if (n->final()) {
                ++finalsSeen_;
                // The latest final event decides the exit code, so a later success sets it back to
                // 0. A failure after Ctrl+C is therefore remembered separately.
                exitCode_ = n->errorCode;
                if (interrupted() && n->errorCode != 0)
                    failedAfterInterrupt_ = true;
            }
            reporter_.notification(operation_, *n);
        } else {
            reporter_.hostLog(std::get<HostLogLine>(*event));
        }
    }
}

void Workflow::drain() {
    // The deadline is now and done() never holds, so pump() goes on until the queue is empty or
    // Ctrl+C has been pressed twice.
    pump(Clock::now(), [] { return false; });
}

Workflow::Waited Workflow::waitForFinals(std::chrono::milliseconds timeout) {
    const bool done = pump(Clock::now() + timeout, [&] { return !pending(); });
    // The pump stops as soon as the last expected final is counted; events queued behind it are
    // reported here.
    if (!abandoned())
        drain();
    return done ? Waited::Done : abandoned() ? Waited::Abandoned : Waited::TimedOut;
}

void Workflow::pause(std::chrono::milliseconds duration) {
    pump(Clock::now() + duration, [] { return false; });
}

void Workflow::end() {
    if (!running())
        return;
    drain();
    exports_.endWorkflow();
    ended_ = true;
    drain();  // what the library logged on its way out
    reporter_.ended(exitCode_, !startFailed_);
}

} // namespace wqimhost
