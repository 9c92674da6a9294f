#include "installlog/InstallLog.h"

#include <sstream>

#include "logging/ShownText.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/ProcessIds.h"
#include "util/FileOperations.h"
#include "util/Decimal.h"
#include "util/FolderPaths.h"
#include "util/Format.h"
#include "util/StringUtils.h"
#include "util/UtilityLog.h"

namespace wqim {
namespace {

const char kLineEnd[] = "\r\n";
const char kSummaryHeading[] =
    "-------------------------------------- Summary --------------------------------------";
const char kClosingLine[] =
    "-------------------------------------------------------------------------------------";

// A counted message is cut as a buffer of 4095 characters would cut it.
constexpr std::size_t kCountedMessageLimit = 4094;

} // namespace

InstallLog::InstallLog(HostLogCallback utilityLines) : fileTarget_(std::make_unique<mira::LogTargetDefault>()) {
    std::u16string folder;
    FileUtils::getKnownFolderPath(platform::kProgramFilesCommon, folder);
    platform::pathAppend(folder, platform::withNativeSeparators(u"\\Norvane\\Installers"));
    FileUtils::createDirectory(folder);
    // Both targets write the same file name and so share its lock; a target
    // that cannot be set up stays unregistered and the tally still works.
    auto& registry = mira::LoggerRegistry::instance();
    fileTarget_->setInstallLogFolder(folder.c_str());
    registry.addTarget(fileTarget_.get());
    debuggerTarget_.setInstallLogFolder(folder.c_str());
    registry.addTarget(&debuggerTarget_);
    logger_.process = decimalText(platform::currentProcessId());
    setUtilityLogSink(utilityLines);
}

InstallLog::~InstallLog() {
    try {
        setUtilityLogSink(nullptr);
        auto& registry = mira::LoggerRegistry::instance();
        registry.removeTarget(&debuggerTarget_);
        registry.removeTarget(fileTarget_.get());
        fileTarget_.reset();
    } catch (...) {
        // Runs inside ssim_endWorkflow; nothing may escape it.
    }
}

void InstallLog::writeRecord(int32_t level, const char16_t* module, const char16_t* component,
                             const char16_t* extra2, const char16_t* format, va_list* args) {
    if (module)
        logger_.module = module;
    if (component)
        logger_.component = component;
    logger_.logV(level, extra2, module, format, args);
}

void InstallLog::countLine(int32_t level, const char16_t* format, va_list* args) {
    const char* prefix = nullptr;
    std::string* lines = nullptr;
    int32_t* count = nullptr;
    switch (level) {
    case WQIM_LEVEL_FATAL: prefix = "FATAL: "; lines = &fatalLines_; count = &fatalCount_; break;
    case WQIM_LEVEL_ERROR: prefix = "ERROR: "; lines = &errorLines_; count = &errorCount_; break;
    case WQIM_LEVEL_WARN: prefix = "WARN: "; lines = &warningLines_; count = &warningCount_; break;
    default: return;
    }
    std::u16string message;
    if (args)
        message = formatWideV(format, *args, kCountedMessageLimit);
    else if (format)
        message = format;
    // Kept as the record shows it, each line masked on its own: the summary
    // record repeats it literally, and Summary.htm never meets the line format.
    message = mira::shownMessage(message, fileTarget_->credentialKeys);
    std::string utf8;
    StringUtils::convertNativeToUTF8(message.c_str(), utf8);
    lines->append(kLineEnd).append(prefix).append(utf8);
    ++*count;
}

void InstallLog::summary(std::string& text) const {
    std::ostringstream block;
    block << kLineEnd << kSummaryHeading << kLineEnd
          << " - " << fatalCount_ << " fatal error(s), " << errorCount_ << " error(s), " << warningCount_
          << " warnings(s) " << kLineEnd
          << fatalLines_ << errorLines_ << warningLines_
          << kLineEnd << kClosingLine << kLineEnd;
    text += block.str();
}

void InstallLog::resetErrors() {
    errorCount_ = 0;
    errorLines_.clear();
}

} // namespace wqim
