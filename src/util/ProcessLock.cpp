#include "util/ProcessLock.h"

namespace wqim {
namespace {
// Built during static initialisation, before any export can be called.
[[maybe_unused]] ProcessLock* const processLock = &ProcessLock::instance();
} // namespace

ProcessLock& ProcessLock::instance() {
    static ProcessLock lock;
    return lock;
}

} // namespace wqim
