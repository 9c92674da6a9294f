// How a backend's result reaches the host.
#pragma once
#include <cstdint>

#include "wqim.h"
#include "wqpim.h"

namespace wqim {

// The backend's 101 (unavailable) is the host's refusal, 1; every other
// result passes unchanged.
constexpr int32_t hostResultOf(int32_t backendResult) {
    return backendResult == WQPIM_RESULT_UNAVAILABLE ? WQIM_RESULT_REFUSED : backendResult;
}

} // namespace wqim
