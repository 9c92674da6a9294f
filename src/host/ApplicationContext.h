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

private:
    ApplicationContext();
    ~ApplicationContext();

    // "Exit Code: %d" and the summary block, in UTF-8.
    std::string summaryText() const;

    BackendBridge backend_;
    std::unique_ptr<InstallLog> installLog_;
    ExitCode exitCode_;
};

} // namespace wqim
