#include "LogFormat.h"

#include "Text.h"
#include "util/Format.h"
#include "util/HostText.h"

namespace wqimhost {
namespace {

// UTF-16 units of a message that a record of Install.log keeps.
constexpr std::size_t kRecordMessageUnits = 4094;

} // namespace

std::string formatLogMessage(const wqim_char_t* format, va_list args) {
    va_list local;
    va_copy(local, args);
    const std::u16string message = wqim::formatWideV(wqim::u16Text(format), local, kRecordMessageUnits);
    va_end(local);
    return toUtf8(wqim::hostText(message));
}

} // namespace wqimhost
