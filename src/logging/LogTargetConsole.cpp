#include "logging/LogTargetConsole.h"

#include <atomic>

#include "platform/DebugOutput.h"
#include "util/StringUtils.h"

namespace mira {
namespace {

std::atomic<LogTargetConsole::Output> output{wqim::platform::writeDebugOutput};

} // namespace

void LogTargetConsole::setOutput(Output replacement) {
    output = replacement ? replacement : wqim::platform::writeDebugOutput;
}

void LogTargetConsole::writeLine(const std::u16string& line) {
    const Output out = output.load();
    out(line.c_str());
    out(u"\n");
}

void LogTargetConsole::writeLine(const std::string& line) {
    std::u16string wide;
    if (!wqim::StringUtils::convertUTF8ToNative(line.c_str(), wide))
        wide.clear();
    writeLine(wide);
}

} // namespace mira
