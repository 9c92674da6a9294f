/*
 * Sets up the install log's file and debugger targets, builds log records, and tallies fatal,
 * error and warning lines for the closing summary. The tally is separate from the targets: count
 * adds to it, summary renders it and resetErrors clears part of it. Nothing here takes the process
 * lock; summaryText and retry hold it around their calls, because backend threads may be adding
 * lines.
 */
#include "installlog/InstallLog.h"

#include <sstream>

#include "installlog/InstallLogFolder.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/ProcessIds.h"
#include "util/FileOperations.h"
#include "util/Decimal.h"
#include "util/FolderPaths.h"
#include "util/StringUtils.h"
#include "util/UtilityLog.h"

namespace wqim {
namespace {

const char kLineEnd[] = "\r\n";
const char kSummaryHeading[] =
    "-------------------------------------- Summary --------------------------------------";
const char kClosingLine[] =
    "-------------------------------------------------------------------------------------";

} // namespace

InstallLog::InstallLog(HostLogCallback utilityLines)
    : fileTarget_(std::make_unique<mira::FileTarget>(kInstallLogChannel)), logger_(kInstallLogChannel),
      debuggerTarget_(kInstallLogChannel) {
    std::u16string folder;
    FileUtils::getKnownFolderPath(platform::kProgramFilesCommon, folder);
    platform::pathAppend(folder, platform::withNativeSeparators(u"\\Norvane\\Installers"));
    FileUtils::createDirectory(folder);
    // Both targets write the same file name and so share its lock; a target
    // that cannot be set up stays unregistered and the tally still works.
    auto& registry = mira::LoggerRegistry::instance();
    setInstallLogFolder(*fileTarget_, folder.c_str());
    registry.addTarget(fileTarget_.get());
    setInstallLogFolder(debuggerTarget_, folder.c_str());
    registry.addTarget(&debuggerTarget_);
    logger_.process = decimalText(platform::currentProcessId());
    setUtilityLogSink(utilityLines);
}

// The registry was given bare pointers, so both targets leave it before they are destroyed:
// fileTarget_ at the reset, debuggerTarget_ with the object.
InstallLog::~InstallLog() {
    setUtilityLogSink(nullptr);
    auto& registry = mira::LoggerRegistry::instance();
    registry.removeTarget(&debuggerTarget_);
    registry.removeTarget(fileTarget_.get());
    fileTarget_.reset();
}

// A null tag leaves the previous call's value on the logger, while the record's text still gets
// the null module.
mira::LogRecord InstallLog::record(int32_t level, const LineTags& tags, const char16_t* format, va_list* args) {
    if (tags.module)
        logger_.module = tags.module;
    if (tags.component)
        logger_.component = tags.component;
    return logger_.record(level, mira::RecordText<char16_t>{tags.extra2, tags.module, format, args});
}

void InstallLog::count(const mira::LogRecord& record) {
    const char* prefix = nullptr;
    std::string* lines = nullptr;
    int32_t* count = nullptr;
    // Prefix, text and counter are picked together so that they match; other levels leave before
    // anything is converted.
    switch (record.level()) {
    case WQIM_LEVEL_FATAL: prefix = "FATAL: "; lines = &fatalLines_; count = &fatalCount_; break;
    case WQIM_LEVEL_ERROR: prefix = "ERROR: "; lines = &errorLines_; count = &errorCount_; break;
    case WQIM_LEVEL_WARN: prefix = "WARN: "; lines = &warningLines_; count = &warningCount_; break;
    default: return;
    }
    // Kept as the record shows it, each line masked on its own: the summary
    // record repeats it literally, and Summary.htm never meets the line format.
    std::string utf8;
    StringUtils::convertNativeToUTF8(record.shownMessage().c_str(), utf8);
    // The line end goes in front: a first error shown as "disk full" makes errorLines_ "\r\nERROR:
    // disk full" and the count 1.
    lines->append(kLineEnd).append(prefix).append(utf8);
    ++*count;
}

// Formats through a throwaway record without tags, so the logger's remembered tags stay as they
// were.
void InstallLog::countLine(int32_t level, const char16_t* format, va_list* args) {
    count(mira::LogRecord(level, {}, mira::RecordText<char16_t>{nullptr, nullptr, format, args}));
}

// Appends, so summaryText's exit-code line stays in front. Lines come grouped by severity, not in
// order of arrival.
void InstallLog::summary(std::string& text) const {
    std::ostringstream block;
    block << kLineEnd << kSummaryHeading << kLineEnd
          << " - " << fatalCount_ << " fatal error(s), " << errorCount_ << " error(s), " << warningCount_
          << " warnings(s) " << kLineEnd
          << fatalLines_ << errorLines_ << warningLines_
          << kLineEnd << kClosingLine << kLineEnd;
    text += block.str();
}

// Count and lines go together so the figure matches the list; fatal errors and warnings stay for
// the next summary.
void InstallLog::resetErrors() {
    errorCount_ = 0;
    errorLines_.clear();
}

} // namespace wqim
