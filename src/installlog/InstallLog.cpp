#include "installlog/InstallLog.h"

#include <sstream>

#include "host/LogSlots.h"
#include "util/Format.h"
#include "util/StringUtils.h"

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

InstallLog::InstallLog() {
    setUtilityLogSink(logCallbackSlot());
}

InstallLog::~InstallLog() {
    setUtilityLogSink(nullptr);
}

void InstallLog::writeRecord(int32_t, const char16_t*, const char16_t*, const char16_t*, const char16_t*, va_list*) {
    // The file and debugger targets are not written yet.
}

void InstallLog::countLine(int32_t level, const char16_t* format, va_list* args) {
    const char* prefix = nullptr;
    std::string* lines = nullptr;
    int32_t* count = nullptr;
    switch (level) {
    case 60: prefix = "FATAL: "; lines = &fatalLines_; count = &fatalCount_; break;
    case 50: prefix = "ERROR: "; lines = &errorLines_; count = &errorCount_; break;
    case 40: prefix = "WARN: "; lines = &warningLines_; count = &warningCount_; break;
    default: return;
    }
    std::u16string message;
    if (args)
        message = formatWideV(format, *args, kCountedMessageLimit);
    else if (format)
        message = format;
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
