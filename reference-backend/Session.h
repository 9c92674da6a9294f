// One session of the reference backend: the host's log callback, and the
// worker threads on which its operations report progress.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Scenario.h"
#include "Text.h"

namespace wqpim {

enum class Operation { Install, Download, Repair, Uninstall, CheckForUpdate };

class Session {
public:
    Session(HostLogCallback log, int32_t mode, int32_t number);
    // Stops and joins every worker; no thread of the session survives it.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Returns at once; the operation reports on a worker thread.
    int32_t start(Operation operation, const wqim_char_t* text, BackendProgressCallback progress);
    // 2 cancels the latest running operation, 3 resumes one that failed.
    int32_t control(int32_t code, const wqim_char_t* text);
    int32_t launch(const wqim_char_t* text);

    template <typename... Args>
    void log(int32_t level, const wqim_char_t* format, Args... args) const {
        if (log_)
            log_(level, WQ("WQPIM"), WQ("ReferenceBackend"), WQ(""), WQ(""), format, args...);
    }

private:
    struct Run;
    struct Shared;
    // The worker's entry: nothing it throws may reach the thread's end.
    static void work(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run);
    static void perform(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Run>& run);
    void reapFinished();  // caller holds the lock

    HostLogCallback log_;
    std::shared_ptr<Shared> shared_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<Run> run;
    };
    std::vector<Worker> workers_;  // guarded by shared_->mutex
};

const wqim_char_t* operationName(Operation operation);
// The programs a conflict scenario names: WQPIM_CONFLICTING_PROCESSES
// (separated by ';') or two of the suite's own.
std::vector<Text> conflictingProcesses();
// The "errorData" document naming them.
Text conflictDocument();

} // namespace wqpim
