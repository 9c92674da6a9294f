#include "RecordingTarget.h"

#include <cstring>

#include "util/Format.h"
#include "platform/Unicode.h"

namespace mira::test {
namespace {

std::u16string text(const char16_t* value) { return value ? value : u"(null)"; }
std::u16string text(const char* value) {
    return value ? wqim::unicode::utf8ToUtf16(value, std::strlen(value)) : u"(null)";
}

} // namespace

RecordingTarget::RecordingTarget(std::u16string channel, std::vector<Record>* journal)
    : journal_(journal ? journal : &own_) {
    name = std::move(channel);
}

bool RecordingTarget::open() {
    ++opens;
    opened = openResult;
    return openResult;
}

bool RecordingTarget::close() {
    ++closes;
    opened = false;
    return closeResult;
}

bool RecordingTarget::write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
                            const char16_t* component, const char* tag1, const char* tag2, const char* format,
                            va_list* args, uint64_t timeMs, bool lock) {
    const std::u16string message = args ? text(wqim::formatNarrowV(format, *args).c_str()) : text(format);
    journal_->push_back({this, true, level, text(process), text(source), text(module), text(component), text(tag1),
                         text(tag2), message, args != nullptr, timeMs, lock});
    return true;
}

bool RecordingTarget::write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
                            const char16_t* component, const char16_t* tag1, const char16_t* tag2,
                            const char16_t* format, va_list* args, uint64_t timeMs, bool lock) {
    const std::u16string message = args ? wqim::formatWideV(format, *args) : text(format);
    journal_->push_back({this, false, level, text(process), text(source), text(module), text(component), text(tag1),
                         text(tag2), message, args != nullptr, timeMs, lock});
    return true;
}

} // namespace mira::test
