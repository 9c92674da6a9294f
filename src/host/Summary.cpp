// The exit code and the summary block in the install log.
#include "host/ApplicationContext.h"

#include <string>

#include "installlog/InstallLog.h"
#include "installlog/InstallLogSink.h"
#include "util/Decimal.h"
#include "util/ProcessLock.h"

namespace wqim {

std::string ApplicationContext::summaryText() const {
    std::string text = "Exit Code: " + std::to_string(exitCode());
    // The tally grows under the lock on the backend's threads while it is
    // read here.
    ProcessLockGuard guard;
    installLog_->summary(text);
    return text;
}

void ApplicationContext::logSummary() {
    std::u16string head = u"Exit Code: ";
    appendDecimal(head, exitCode());
    if (InstallLog* log = currentInstallLog()) {
        ProcessLockGuard guard;
        // No argument list: the texts are written literally and not counted;
        // the lock keeps the block's records together within the process.
        for (const std::u16string& text : log->tally().blockRecords(head))
            log->writeRecord(WQIM_LEVEL_INFO, u"WQIM", u"ApplicationContext", u"", text.c_str(), nullptr);
    }
}

} // namespace wqim
