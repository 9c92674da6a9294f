/*
 * Simulates the operations behind the entry points, each on a worker thread that waits, reports
 * progress and changes nothing on the machine. Session::start picks the scenario and creates a Run
 * with its thread; perform derives a Plan of steps and walks it until success, failure, cancel or
 * the session's end. Session and workers meet in Shared: its mutex guards the flags of each Run,
 * and its condition variable wakes the workers after control or the destructor has set one.
 * Workers hold Shared and Run by shared_ptr and never touch the Session, so a worker can outlive
 * it.
 */
#include "Session.h"

#include <chrono>

namespace wqpim {
namespace {

using Clock = std::chrono::steady_clock;

// The line the download is pretended to come down: the package is what it
// carries in the time the download's steps take.
constexpr double kLineBytesPerSecond = 40.0 * 1024 * 1024;

// Download steps come first, work steps after them; either count may be 0. delay is the wait
// before each step.
struct Plan {
    int downloadSteps;
    int workSteps;
    std::chrono::milliseconds delay;

    // For "slow:20", 100 steps of 20 ms make 2 s, so the package has 83886080 bytes (80 MiB).
    // Without download steps or delay it is 0.
    int64_t packageBytes() const {
        return static_cast<int64_t>(kLineBytesPerSecond * downloadSteps * std::chrono::duration<double>(delay).count());
    }
};

Plan planFor(Operation operation, const Scenario& scenario) {
    const bool slow = scenario.kind == ScenarioKind::Slow || scenario.kind == ScenarioKind::Uncancellable;
    // Only for these two kinds is the code a step length; for others it may be an error code such
    // as 1603.
    const std::chrono::milliseconds delay(slow ? scenario.code : 5);
    // An install thus has 8 steps, or 200 when slow; "slow:20" then takes about 4 s.
    const int steps = slow ? 100 : 4;
    switch (operation) {
    case Operation::Install:
    case Operation::Repair: return {steps, steps, delay};
    case Operation::Download: return {steps, 0, delay};
    case Operation::Uninstall: return {0, steps, delay};
    case Operation::CheckForUpdate: return {0, slow ? steps : 2, delay};
    }
    // Reached only by a value outside the enumeration.
    return {0, 0, delay};
}

} // namespace

const wqim_char_t* operationName(Operation operation) {
    switch (operation) {
    case Operation::Install: return WQ("install");
    case Operation::Download: return WQ("download");
    case Operation::Repair: return WQ("repair");
    case Operation::Uninstall: return WQ("uninstall");
    case Operation::CheckForUpdate: return WQ("checkForUpdate");
    }
    return WQ("operation");
}

std::vector<Text> conflictingProcesses() {
    Text list = environment("WQPIM_CONFLICTING_PROCESSES");
    // Replaces an empty list only: ";" is not empty and yields no names at all.
    if (list.empty())
        list = WQ("Skyline Editor;Skyline Viewer");
    std::vector<Text> names;
    std::size_t from = 0;
    while (from <= list.size()) {
        // Without a further ";" find gives npos, which min cuts to the end of the list. Empty
        // entries are skipped, so "a;;b" gives "a" and "b", and the last step moves from past the
        // size to end the loop.
        const std::size_t end = std::min(list.find(';', from), list.size());
        if (end > from)
            names.push_back(list.substr(from, end - from));
        from = end + 1;
    }
    return names;
}

Text conflictDocument() {
    Text document = WQ("<errorData><conflictingProcesses>");
    for (const Text& name : conflictingProcesses())
        document += WQ("<process>") + xmlEscaped(name) + WQ("</process>");
    return document + WQ("</conflictingProcesses></errorData>");
}

// What the session and its workers share. log and id are set in the constructor, before a worker
// exists, and are read without the lock.
struct Session::Shared {
    HostLogCallback log;
    Text id;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex. Set once by the destructor and never cleared; start then refuses and
    // workers leave at their next wait.
    bool stopping = false;

    template <typename... Args>
    void write(int32_t level, const wqim_char_t* format, Args... args) const {
        // The host may pass no log callback. The callers here do not hold mutex, so the callback
        // may call back into the session.
        if (log)
            log(level, WQ("WQPIM"), WQ("ReferenceBackend"), WQ(""), WQ(""), format, args...);
    }
};

// One operation, owned jointly by its entry in workers_ and its thread. The fields down to started
// are fixed before the thread begins.
struct Session::Run {
    Operation operation;
    Scenario scenario;
    BackendProgressCallback progress;
    Clock::time_point started = Clock::now();
    // Guarded by Shared::mutex.
    bool cancel = false;
    // Never cleared: only the unlimited wait after a failure ends because of it, and a run has at
    // most one of those.
    bool retry = false;
    // Opens the run to a retry; control passes over runs that are not waiting.
    bool waitingForRetry = false;
    // Set as the worker's last act under the lock. control then ignores the run and reapFinished
    // may join its thread.
    bool finished = false;
};

Session::Session(HostLogCallback log, int32_t mode, int32_t number)
    : log_(log), shared_(std::make_shared<Shared>()) {
    shared_->log = log;
    // The parameter number hides the function of that name, hence the qualification; this->log
    // below is needed for the same reason.
    shared_->id = WQ("wqpim-session-") + wqpim::number(number);
    this->log(WQIM_LEVEL_INFO, WQ("Session %s opened in mode %d"), shared_->id.c_str(), static_cast<int>(mode));
}

Session::~Session() {
    std::vector<Worker> workers;
    {
        // The workers are moved out under the lock but joined without it, since each needs the
        // mutex to see stopping; joining with it held would deadlock.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        workers.swap(workers_);
    }
    shared_->wake.notify_all();
    for (Worker& worker : workers) {
        // A host that ends the session from inside a progress callback must
        // not make the worker wait for itself; it leaves on its own.
        if (worker.thread.get_id() == std::this_thread::get_id())
            worker.thread.detach();
        else if (worker.thread.joinable())
            worker.thread.join();
    }
    log(WQIM_LEVEL_INFO, WQ("Session %s closed"), shared_->id.c_str());
}

// The caller holds the mutex. The join cannot block on it, because a worker sets finished under
// the same mutex and does not lock it again.
void Session::reapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->run->finished) {
            // It has nothing left to do but return.
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns once the worker is started. An unknown scenario only causes a warning, as its kind is
// still Success.
int32_t Session::start(Operation operation, const wqim_char_t* text, BackendProgressCallback progress) {
    const Scenario scenario = scenarioFor(text);
    if (!scenario.known)
        log(WQIM_LEVEL_WARN, WQ("Unknown scenario \"%s\"; running the success scenario"), scenario.name.c_str());
    log(WQIM_LEVEL_INFO, WQ("%s requested (scenario \"%s\")"), operationName(operation), scenario.name.c_str());
    if (scenario.kind == ScenarioKind::Reject) {
        log(WQIM_LEVEL_ERROR, WQ("%s refused with result %d"), operationName(operation), static_cast<int>(scenario.code));
        return scenario.code;
    }
    auto run = std::make_shared<Run>();
    run->operation = operation;
    run->scenario = scenario;
    run->progress = progress;
    // Held until the worker is listed. The new thread needs this mutex for its first wait, so it
    // cannot report before control is able to find it.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->stopping)
        return kInvalidArgument;
    reapFinished();
    // A joinable thread must never be dropped by a failed insertion.
    workers_.reserve(workers_.size() + 1);
    workers_.push_back(Worker{std::thread(&Session::work, shared_, run), run});
    return 0;
}

int32_t Session::control(int32_t code, const wqim_char_t* text) {
    // Read from the text alone; otherwise WQPIM_SCENARIO set to "failure" would refuse every
    // cancel and retry of the runs it causes.
    const Scenario scenario = scenarioFromText(text);
    if (scenario.kind == ScenarioKind::Reject || scenario.kind == ScenarioKind::Failure) {
        log(WQIM_LEVEL_ERROR, WQ("Control code %d refused with result %d"), static_cast<int>(code),
            static_cast<int>(scenario.code));
        return scenario.code;
    }
    if (code != WQPIM_CONTROL_CANCEL && code != WQPIM_CONTROL_RETRY) {
        log(WQIM_LEVEL_ERROR, WQ("Unknown control code %d"), static_cast<int>(code));
        return kInvalidArgument;
    }
    std::shared_ptr<Run> target;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Newest first, and only one run is hit: a cancel takes the latest unfinished one, a retry
        // the latest that waits for it.
        for (auto it = workers_.rbegin(); it != workers_.rend() && !target; ++it) {
            Run& run = *it->run;
            if (run.finished)
                continue;
            if (code == WQPIM_CONTROL_CANCEL)
                run.cancel = true;
            else if (run.waitingForRetry)
                run.retry = true;
            else
                continue;
            target = it->run;
        }
    }
    if (!target) {
        log(WQIM_LEVEL_INFO, WQ("Control code %d: no operation to %s"), static_cast<int>(code),
            code == WQPIM_CONTROL_CANCEL ? WQ("cancel") : WQ("retry"));
        return 0;
    }
    // All workers of the session wait on the same condition variable; each checks its own flags
    // and the others go on waiting.
    shared_->wake.notify_all();
    log(WQIM_LEVEL_INFO, WQ("%s: %s requested (text \"%s\")"), operationName(target->operation),
        code == WQPIM_CONTROL_CANCEL ? WQ("cancel") : WQ("retry"), text ? text : WQ(""));
    return 0;
}

// text must not be null, as it is logged with %s; wqpimLaunchProduct checks that.
int32_t Session::launch(const wqim_char_t* text) {
    const Scenario scenario = scenarioFor(text);
    if (scenario.kind == ScenarioKind::Reject || scenario.kind == ScenarioKind::Failure) {
        log(WQIM_LEVEL_ERROR, WQ("Launch of \"%s\" failed with result %d"), text, static_cast<int>(scenario.code));
        return scenario.code;
    }
    log(WQIM_LEVEL_INFO, WQ("Launching \"%s\""), text);
    return 0;
}

// The thread function. An exception leaving it would end the process through std::terminate, so it
// is caught and logged, and the run is marked finished for reapFinished.
void Session::work(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run) {
    try {
        perform(shared, run);
    } catch (...) {
        shared->write(WQIM_LEVEL_ERROR, WQ("%s stopped by an internal error"), operationName(run->operation));
        std::lock_guard<std::mutex> lock(shared->mutex);
        run->finished = true;
    }
}

void Session::perform(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Run>& run) {
    const Plan plan = planFor(run->operation, run->scenario);
    const int total = plan.downloadSteps + plan.workSteps;
    const wqim_char_t* name = operationName(run->operation);
    // A copy, because a retry turns it into Success while the run's scenario stays as given.
    ScenarioKind kind = run->scenario.kind;

    // Percentages of 0 to 100, the size in bytes, the speed in bytes a
    // second (the average so far, so that size, speed and time agree) and
    // the time in seconds since the operation started.
    auto report = [&](int32_t type, int32_t error, int done, const Text& message) {
        if (!run->progress)
            return;
        // Splits the steps done by phase. With 5 of an install's 8 steps done, 4 are downloaded
        // and 1 is worked: 62.5 overall, 100 download, 25 install. Phases without steps report 0
        // rather than divide by zero.
        const int downloaded = std::min(done, plan.downloadSteps);
        const int worked = done - downloaded;
        BackendProgressRecord record{};
        record.sessionID = shared->id.c_str();
        record.progressType = type;
        record.errorCode = error;
        record.overallProgressPercentage = total ? 100.0f * done / total : 100.0f;
        record.downloadPercentage = plan.downloadSteps ? 100.0f * downloaded / plan.downloadSteps : 0.0f;
        record.installPercentage = plan.workSteps ? 100.0f * worked / plan.workSteps : 0.0f;
        record.sizeDownloaded = plan.downloadSteps ? plan.packageBytes() * downloaded / plan.downloadSteps : 0;
        record.timeElapsed = std::chrono::duration<float>(Clock::now() - run->started).count();
        // A speed is given only while download steps are reported, not in a final record.
        const bool downloading = plan.downloadSteps && done <= plan.downloadSteps && type != WQPIM_PROGRESS_FAILED &&
                                 type != WQPIM_PROGRESS_SUCCEEDED;
        record.downloadSpeed = downloading && record.timeElapsed > 0
                                   ? static_cast<float>(static_cast<double>(record.sizeDownloaded) / record.timeElapsed)
                                   : 0.0f;
        record.genericProgressMessage = message.c_str();
        run->progress(&record);
    };
    // Reports first and marks finished afterwards. If the host calls start from inside this last
    // callback, reapFinished must not find the run finished, or the thread would join itself.
    auto finish = [&](int32_t type, int32_t error, int done, const Text& message) {
        report(type, error, done, message);
        std::lock_guard<std::mutex> lock(shared->mutex);
        run->finished = true;
    };
    // Each message gives its phase's own share, never the overall one.
    auto stepMessage = [&](int done) {
        // done is at least 1 here, so neither division meets a phase with no steps: 0 download
        // steps lead to the second form, 0 work steps always to the first.
        if (done <= plan.downloadSteps)
            return WQ("Downloading: ") + number(100 * done / plan.downloadSteps) + WQ("% of the package");
        const int percent = 100 * (done - plan.downloadSteps) / plan.workSteps;
        return WQ("<progressInfo><phase>") + Text(name) + WQ("</phase><phasePercent>") + number(percent) +
               WQ("</phasePercent></progressInfo>");
    };
    // 4 of 8 for an install: the download is complete and no work step reported yet.
    const int failAt = total / 2;

    // Waits up to delay (or, with forever, until told); the reason it woke.
    enum class Wake { Timeout, Stop, Cancel, Retry };
    const bool deaf = kind == ScenarioKind::Uncancellable;  // hears a cancel, does nothing about it
    auto waitFor = [&](bool forever) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        const auto cancelled = [&] { return run->cancel && !deaf; };
        // The predicate is checked before sleeping too, so a flag set during a callback is not
        // lost. A retry counts only in the unlimited wait.
        const auto told = [&] { return shared->stopping || cancelled() || (forever && run->retry); };
        if (forever)
            shared->wake.wait(lock, told);
        else
            shared->wake.wait_for(lock, plan.delay, told);
        run->waitingForRetry = false;
        // Closing goes before a cancel, and a cancel before a retry.
        if (shared->stopping) {
            run->finished = true;  // a closing session sends nothing more
            return Wake::Stop;
        }
        return cancelled() ? Wake::Cancel : run->retry ? Wake::Retry : Wake::Timeout;
    };
    auto cancelled = [&](int done) {
        shared->write(WQIM_LEVEL_INFO, WQ("%s cancelled"), name);
        finish(WQPIM_PROGRESS_FAILED, kCancelled, done, Text(name) + WQ(" cancelled"));
    };

    // Each round waits, then reports the next step; the round at total only waits. A plain install
    // thus sends 8 progress records and the final one.
    for (int done = 0; done <= total; ++done) {
        const Wake woke = waitFor(false);
        if (woke == Wake::Stop)
            return;
        if (woke == Wake::Cancel)
            return cancelled(done);
        if (kind == ScenarioKind::Conflict && done == 1) {
            shared->write(WQIM_LEVEL_WARN, WQ("%s blocked by running programs"), name);
            return finish(WQPIM_PROGRESS_FAILED, WQPIM_ERROR_CONFLICTING_PROCESSES, done, conflictDocument());
        }
        if ((kind == ScenarioKind::Failure || kind == ScenarioKind::Retry) && done == failAt) {
            const int32_t code = run->scenario.code;
            shared->write(WQIM_LEVEL_ERROR, WQ("%s failed with error %d"), name, static_cast<int>(code));
            const Text message = Text(name) + WQ(" failed with error ") + number(code);
            if (kind == ScenarioKind::Failure)
                return finish(WQPIM_PROGRESS_FAILED, code, done, message);
            // The failure is final for the host; a retry resumes the run. A
            // host may retry from inside this very event, so the run waits
            // for it before it reports.
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                run->waitingForRetry = true;
            }
            // Not finish(): a run marked finished would be invisible to the retry it waits for.
            report(WQPIM_PROGRESS_FAILED, code, done, message);
            const Wake answer = waitFor(true);
            if (answer == Wake::Stop)
                return;
            if (answer == Wake::Cancel)
                return cancelled(done);
            shared->write(WQIM_LEVEL_INFO, WQ("%s resumed"), name);
            // Keeps the run from failing again; it goes on in this same round with the step after
            // failAt.
            kind = ScenarioKind::Success;
        }
        if (done == total)
            break;
        const int next = done + 1;
        const int32_t type = run->operation == Operation::CheckForUpdate ? WQPIM_PROGRESS_STATUS
                             : next <= plan.downloadSteps                 ? WQPIM_PROGRESS_DOWNLOAD
                                                                          : WQPIM_PROGRESS_INSTALL;
        report(type, 0, next, stepMessage(next));
    }
    shared->write(WQIM_LEVEL_INFO, WQ("%s completed"), name);
    finish(WQPIM_PROGRESS_SUCCEEDED, 0, total, Text(name) + WQ(" completed"));
}

} // namespace wqpim
