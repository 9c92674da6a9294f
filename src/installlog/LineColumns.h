// The four context columns of the install log's lines: its process, its
// source, and the module and component the last line that named them gave.
// Each pair of module and component is laid out once, and the lines of a
// pair read it without a lock or a count, from any thread: the pairs stay
// until the log closes, up to a bound; past it a line lays out its own.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "logging/LogRecord.h"
#include "platform/Spin.h"

namespace wqim {

class LineColumns {
public:
    // More pairs than any backend names: a log that names more lays them
    // out line by line.
    static constexpr std::size_t kKeptPairs = 256;

    LineColumns(std::u16string process, std::u16string source);
    ~LineColumns();
    LineColumns(const LineColumns&) = delete;
    LineColumns& operator=(const LineColumns&) = delete;

    // Where a line past the bound lays out its columns; the caller keeps it
    // for the record's life.
    struct Own;
    // The columns of a line that names these (null: as the last line left
    // them), valid while this object lives, or while own does.
    const mira::RecordColumns& forLine(const char16_t* module, const char16_t* component, Own& own);

private:
    struct Pair;
    const Pair* make(const std::u16string& module, const std::u16string& component);

    const std::u16string process_;
    const std::u16string source_;
    std::atomic<const Pair*> current_{nullptr};  // null: the last pair is past the bound
    wqim::platform::SpinLock lock_;               // guards pairs_ and the pair past the bound
    std::unordered_map<std::u16string, std::unique_ptr<const Pair>> pairs_;
    std::u16string module_, component_;           // the last pair, past the bound
};

struct LineColumns::Own {
    std::u16string module, component, laidOut;
    mira::RecordColumns columns;
};

} // namespace wqim
