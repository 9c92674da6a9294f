// A hint to the processor that the caller is spinning on a value another
// core will change: it saves power and lets a sibling thread of the core run.
#pragma once

namespace wqim::platform {

inline void spinPause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

} // namespace wqim::platform
