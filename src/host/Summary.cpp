// The exit code and the summary block in the install log.
#include "host/ApplicationContext.h"

#include <string>

#include "installlog/InstallLog.h"
#include "util/Decimal.h"

namespace wqim {

std::string ApplicationContext::summaryText() const {
    std::string text = "Exit Code: " + std::to_string(exitCode());
    installLog_->summary(text);
    return text;
}

void ApplicationContext::logSummary() {
    std::u16string head = u"Exit Code: ";
    appendDecimal(head, exitCode());
    // The texts are written literally and not counted, the block's records
    // together.
    installLog_->writeTogether(WQIM_LEVEL_INFO, {u"WQIM", u"ApplicationContext", u""},
                               installLog_->blockRecords(head));
}

} // namespace wqim
