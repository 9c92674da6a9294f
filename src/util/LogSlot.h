// A process-wide log callback, replaced on one thread while lines go
// through it on others, and the one way a line is sent through it.
#pragma once
#include <atomic>
#include <cstdint>

#include "util/HostText.h"
#include "wqim.h"

namespace wqim {

class LogSlot {
public:
    // Constant: a slot is filled before any code that logs can run.
    constexpr explicit LogSlot(HostLogCallback initial) : callback_(initial) {}
    LogSlot(const LogSlot&) = delete;
    LogSlot& operator=(const LogSlot&) = delete;

    HostLogCallback get() const { return callback_.load(); }
    void set(HostLogCallback callback) { callback_.store(callback); }

    // One line through the callback the slot holds at this moment, with ""
    // for both extra texts; nothing while it is empty. Arguments follow the
    // wide printf conventions: pass text as const char16_t*.
    template <typename... Args>
    void send(int32_t level, const char16_t* module, const char16_t* component, const char16_t* format,
              Args... args) const noexcept {
        const HostLogCallback callback = get();
        if (!callback)
            return;
        try {
            callback(level, hostText(module), hostText(component), hostText(u""), hostText(u""), hostText(format),
                     args...);
        } catch (...) {
            // A host's callback that throws loses its line; unwinding on
            // through the caller would leave a context half made or a
            // workflow half ended.
        }
    }

private:
    std::atomic<HostLogCallback> callback_;
};

} // namespace wqim
