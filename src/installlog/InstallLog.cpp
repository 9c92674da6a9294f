#include "installlog/InstallLog.h"

#include "installlog/InstallLogFolder.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/ProcessIds.h"
#include "util/FileOperations.h"
#include "util/Decimal.h"
#include "util/FolderPaths.h"
#include "util/UtilityLog.h"

namespace wqim {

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

InstallLog::~InstallLog() {
    setUtilityLogSink(nullptr);
    auto& registry = mira::LoggerRegistry::instance();
    registry.removeTarget(&debuggerTarget_);
    registry.removeTarget(fileTarget_.get());
    fileTarget_.reset();
}

mira::LogRecord InstallLog::record(int32_t level, const LineTags& tags, const char16_t* format, va_list* args) {
    if (tags.module)
        logger_.module = tags.module;
    if (tags.component)
        logger_.component = tags.component;
    return logger_.record(level, mira::RecordText<char16_t>{tags.extra2, tags.module, format, args});
}

void InstallLog::count(const mira::LogRecord& record) {
    // Kept as the record shows it, each line masked on its own: the summary
    // record repeats it literally, and Summary.htm never meets the line format.
    if (SummaryTally::counts(record.level()))
        tally_.count(record.level(), record.shownMessage());
}

void InstallLog::countLine(int32_t level, const char16_t* format, va_list* args) {
    count(mira::LogRecord(level, {}, mira::RecordText<char16_t>{nullptr, nullptr, format, args}));
}

} // namespace wqim
