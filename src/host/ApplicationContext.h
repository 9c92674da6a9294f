// The one process-wide object behind the exports: it owns the backend
// binding, the install log and the workflow's exit code.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "backend/BackendBridge.h"
#include "backend/ExitCode.h"
#include "wqim.h"

namespace wqim {

class InstallLog;

class ApplicationContext {
public:
    // The current context, created (with its install log and start banner)
    // when there is none. Called by the exports, one at a time; once an
    // export has a context, a workflow's end is over.
    static ApplicationContext& instance();
    // The current context or null; never creates one.
    static ApplicationContext* current();
    // Destroys the current context, if any, once no progress event uses it.
    static void destroy();
    // The work of ssim_endWorkflow: progress events are dropped from here on
    // until an export creates a context again; then the summary, every
    // session ended, the progress events still running awaited, the backend
    // released and the context destroyed.
    static void endWorkflow();

    // A progress event's use of the context: the current one, created when
    // there is none, alive until the use ends; none once a workflow's end
    // has begun.
    class ProgressUse {
    public:
        ProgressUse();
        ~ProgressUse();
        ProgressUse(const ProgressUse&) = delete;
        ProgressUse& operator=(const ProgressUse&) = delete;
        ApplicationContext* context() const { return context_; }

    private:
        ApplicationContext* context_ = nullptr;
    };

    // A line's use of the install log: the current context's, while it
    // takes lines, open until the use ends; none before the context has
    // opened it to lines or once it has begun to close it. Taken per line,
    // from any thread, without a lock.
    class LogUse {
    public:
        LogUse();
        ~LogUse();
        LogUse(const LogUse&) = delete;
        LogUse& operator=(const LogUse&) = delete;
        InstallLog* log() const { return log_; }

    private:
        const uint32_t count_;  // which of the counts of lines under way
        int tally_ = 0;         // and of which tally
        InstallLog* log_ = nullptr;
    };

    ApplicationContext(const ApplicationContext&) = delete;
    ApplicationContext& operator=(const ApplicationContext&) = delete;

    int32_t startWorkflow(const HostCallbackRecord* record, int32_t mode);
    // Writes the exit-code line and the summary block into the install log.
    void logSummary();
    // Writes "Summary.htm" into folder (the default folder when empty or
    // ".") and hands back its full path in folder.
    void writeSummaryFile(std::u16string& folder);
    void releaseBackend();
    // One backend progress event, on the backend's thread: the host is
    // notified, and a final event settles the exit code and the summaries.
    int32_t handleProgress(const BackendProgressRecord* record);

    BackendBridge& backend() { return backend_; }
    int32_t exitCode() const { return exitCode_.get(); }
    void setExitCode(int32_t code) { exitCode_.set(code); }
    InstallLog& installLog() { return *installLog_; }
    // Whether the exports tell their calls (host/HostCalls.h): the install
    // log takes DEBUG by its switch files, read as it opened.
    bool tellsHostCalls() const { return tellsHostCalls_; }

private:
    ApplicationContext();
    ~ApplicationContext();

    // "Exit Code: %d" and the summary block, in UTF-8.
    std::string summaryText() const;
    // The install log takes the lines of the log callback from the first
    // call on, until the second returns, which waits for the lines under way.
    void openLogToLines();
    void closeLogToLines();
    // After a start's ERROR: a refusal becomes the exit code, Summary.htm is
    // written; returns result.
    int32_t failStart(int32_t result);

    BackendBridge backend_;
    std::unique_ptr<InstallLog> installLog_;
    ExitCode exitCode_;
    bool tellsHostCalls_ = false;
};

} // namespace wqim
