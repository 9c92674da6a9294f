#include "installlog/InstallLog.h"

#include "host/LogSlots.h"

namespace wqim {

InstallLog::InstallLog() {
    setUtilityLogSink(logCallbackSlot());
}

InstallLog::~InstallLog() {
    setUtilityLogSink(nullptr);
}

void InstallLog::writeRecord(int32_t, const char16_t*, const char16_t*, const char16_t*, const char16_t*, va_list*) {
    // The file and debugger targets are not written yet.
}

void InstallLog::countLine(int32_t, const char16_t*, va_list*) {}

void InstallLog::summary(std::string&) const {}

void InstallLog::resetErrors() {
    errorCount_ = 0;
    errorLines_.clear();
}

} // namespace wqim
