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

struct InstallLog::Columns {
    Columns(std::u16string processText, std::u16string moduleText, std::u16string componentText)
        : process(std::move(processText)), module(std::move(moduleText)), component(std::move(componentText)) {
        record = {process.c_str(), source.c_str(), module.c_str(), component.c_str(), nullptr};
        laidOut = mira::layOutColumns(record);
        record.laidOut = &laidOut;
    }
    Columns(const Columns&) = delete;
    Columns& operator=(const Columns&) = delete;

    const std::u16string process;
    const std::u16string source = kInstallLogChannel;
    const std::u16string module;
    const std::u16string component;
    std::u16string laidOut;
    mira::RecordColumns record;
};

InstallLog::InstallLog(HostLogCallback utilityLines)
    : fileSink_(kInstallLogChannel), debuggerSink_(kInstallLogChannel),
      columns_(std::make_shared<const Columns>(decimalText(platform::currentProcessId()), kInstallLogChannel, u"")) {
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

std::shared_ptr<const InstallLog::Columns> InstallLog::columnsFor(const LineTags& tags) {
    const std::lock_guard<std::mutex> guard(mutex_);
    const bool newModule = tags.module && columns_->module != tags.module;
    const bool newComponent = tags.component && columns_->component != tags.component;
    if (newModule || newComponent)
        columns_ = std::make_shared<const Columns>(columns_->process, newModule ? tags.module : columns_->module,
                                                   newComponent ? tags.component : columns_->component);
    return columns_;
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
    const std::lock_guard<std::mutex> guard(mutex_);
    tally_.count(record.level(), shown);
}

bool InstallLog::takes(int32_t level) const {
    return (fileSink_.opened() && fileSink_.passes(level)) || debuggerSink_.takes(level);
}

void InstallLog::writeCounted(int32_t level, const LineTags& tags, const char16_t* format, va_list* args) {
    // A line below every threshold costs no formatting, but its tags count.
    const std::shared_ptr<const Columns> columns = columnsFor(tags);
    if (!takes(level) && !SummaryTally::counts(level))
        return;
    const mira::LogRecord record(level, columns->record, mira::RecordText<char16_t>{tags.extra2, tags.module, format, args});
    write(record);
    count(record);
}

void InstallLog::writeRecord(int32_t level, const char16_t* module, const char16_t* component, const char16_t* extra2,
                             const char16_t* format, va_list* args) {
    const std::shared_ptr<const Columns> columns = columnsFor({module, component, extra2});
    if (!takes(level))
        return;
    write(mira::LogRecord(level, columns->record, mira::RecordText<char16_t>{extra2, module, format, args}));
}

void InstallLog::writeTogether(int32_t level, const LineTags& tags, const std::vector<std::u16string>& texts) {
    const std::shared_ptr<const Columns> columns = columnsFor(tags);
    std::vector<std::unique_ptr<const mira::LogRecord>> records;
    records.reserve(texts.size());
    for (const std::u16string& text : texts)
        records.push_back(std::make_unique<const mira::LogRecord>(
            level, columns->record, mira::RecordText<char16_t>{tags.extra2, tags.module, text.c_str(), nullptr}));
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
    const std::lock_guard<std::mutex> guard(mutex_);
    tally_.appendBlock(text);
}

std::vector<std::u16string> InstallLog::blockRecords(const std::u16string& head) const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return tally_.blockRecords(head);
}

void InstallLog::resetErrors() {
    const std::lock_guard<std::mutex> guard(mutex_);
    tally_.resetErrors();
}

} // namespace wqim
