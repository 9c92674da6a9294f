// A HostLogCallback that keeps every line it receives, formatted.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "wqim.h"

namespace wqim::test {

struct LogLine {
    int32_t level;
    std::u16string module;
    std::u16string component;
    std::u16string extra1;
    std::u16string extra2;
    std::u16string message;  // the format expanded with its arguments
};

// One process-wide recorder: a C callback has no place for a context.
class RecordingLog {
public:
    RecordingLog();   // starts empty and becomes the recorder in use
    ~RecordingLog();
    static HostLogCallback callback();

    std::vector<LogLine> lines() const;
    // Lines whose message contains the text.
    std::vector<LogLine> linesContaining(const std::u16string& text) const;
    void clear();

private:
    friend int32_t WQIM_CDECL recordLine(int32_t, const wqim_char_t*, const wqim_char_t*, const wqim_char_t*,
                                         const wqim_char_t*, const wqim_char_t*, ...);
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

} // namespace wqim::test
