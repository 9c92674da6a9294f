// The workflow's exit code. Written by the host's thread and by the final
// progress event on a backend thread, with no order between them: the later
// write wins.
#pragma once
#include <atomic>
#include <cstdint>

namespace wqim {

class ExitCode {
public:
    int32_t get() const { return value_.load(std::memory_order_relaxed); }
    void set(int32_t code) { value_.store(code, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> value_{0};
};

} // namespace wqim
