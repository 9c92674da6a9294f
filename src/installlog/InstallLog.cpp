#include "installlog/InstallLog.h"

#include "installlog/InstallLogFolder.h"
#include "logging/LineFormat.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/ProcessIds.h"
#include "util/Decimal.h"
#include "util/FileOperations.h"
#include "util/FolderPaths.h"
#include "util/UtilityLog.h"

namespace wqim {

InstallLog::InstallLog(HostLogCallback utilityLines)
    : fileSink_(kInstallLogChannel), debuggerSink_(kInstallLogChannel),
      columns_(decimalText(platform::currentProcessId()), kInstallLogChannel) {
    std::u16string folder;
    FileUtils::getKnownFolderPath(platform::kProgramFilesCommon, folder);
    platform::pathAppend(folder, platform::withNativeSeparators(u"\\Norvane\\Installers"));
    FileUtils::createDirectory(folder);
    // The debugger sink's lines go out in the file sink's turns, under the
    // file's lock; a file sink that cannot be set up leaves them to go out
    // alone, and the tally still works.
    debuggerSink_.open();
    fileSink_.mirrorTo(&debuggerSink_);
    if (setInstallLogFolder(fileSink_, folder.c_str()))
        fileSink_.open();
    setUtilityLogSink(utilityLines);
}

InstallLog::~InstallLog() {
    setUtilityLogSink(nullptr);
    fileSink_.close();
    debuggerSink_.close();
}

void InstallLog::write(const mira::LogRecord& record) {
    if (fileSink_.opened())
        fileSink_.write(record);
    else
        debuggerSink_.write(record);
}

void InstallLog::count(const mira::LogRecord& record) {
    // Kept as the record shows it, each line masked on its own: the summary
    // record repeats it literally, and Summary.htm never meets the line format.
    if (!SummaryTally::counts(record.level()))
        return;
    const std::u16string shown(record.shownMessage());
    const std::lock_guard<std::mutex> guard(tallyMutex_);
    tally_.count(record.level(), shown);
}

bool InstallLog::takes(int32_t level) const {
    return (fileSink_.opened() && fileSink_.passes(level)) || debuggerSink_.takes(level);
}

void InstallLog::writeCounted(int32_t level, const LineTags& tags, const char16_t* format, va_list* args) {
    // A line below every threshold costs no formatting, but its tags count.
    LineColumns::Own own;
    const mira::RecordColumns& columns = columns_.forLine(tags.module, tags.component, own);
    if (!takes(level) && !SummaryTally::counts(level))
        return;
    const mira::LogRecord record(level, columns, mira::RecordText<char16_t>{tags.extra2, tags.module, format, args});
    write(record);
    count(record);
}

void InstallLog::writeRecord(int32_t level, const char16_t* module, const char16_t* component, const char16_t* extra2,
                             const char16_t* format, va_list* args) {
    LineColumns::Own own;
    const mira::RecordColumns& columns = columns_.forLine(module, component, own);
    if (!takes(level))
        return;
    write(mira::LogRecord(level, columns, mira::RecordText<char16_t>{extra2, module, format, args}));
}

void InstallLog::writeTogether(int32_t level, const LineTags& tags, const std::vector<std::u16string>& texts) {
    LineColumns::Own own;
    const mira::RecordColumns& columns = columns_.forLine(tags.module, tags.component, own);
    std::vector<std::unique_ptr<const mira::LogRecord>> records;
    records.reserve(texts.size());
    for (const std::u16string& text : texts)
        records.push_back(std::make_unique<const mira::LogRecord>(
            level, columns, mira::RecordText<char16_t>{tags.extra2, tags.module, text.c_str(), nullptr}));
    if (fileSink_.opened()) {
        fileSink_.writeTogether(records);
        return;
    }
    for (const auto& record : records)
        debuggerSink_.write(*record);
}

void InstallLog::countLine(int32_t level, const char16_t* format, va_list* args) {
    if (SummaryTally::counts(level))
        count(mira::LogRecord(level, {}, mira::RecordText<char16_t>{nullptr, nullptr, format, args}));
}

void InstallLog::summary(std::string& text) const {
    const std::lock_guard<std::mutex> guard(tallyMutex_);
    tally_.appendBlock(text);
}

std::vector<std::u16string> InstallLog::blockRecords(const std::u16string& head) const {
    const std::lock_guard<std::mutex> guard(tallyMutex_);
    return tally_.blockRecords(head);
}

void InstallLog::resetErrors() {
    const std::lock_guard<std::mutex> guard(tallyMutex_);
    tally_.resetErrors();
}

} // namespace wqim
