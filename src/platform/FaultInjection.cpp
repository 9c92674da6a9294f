#include "platform/FaultInjection.h"

#include <mutex>

#include "platform/Errors.h"

namespace wqim::platform {
namespace detail {
std::atomic<bool> faultsArmed{false};
} // namespace detail

namespace {

struct Plan {
    uint32_t skip = 0;
    uint32_t times = 0;
    uint32_t failed = 0;
};

// Armed and cleared by tests between steps; taken by any thread.
struct Faults {
    std::mutex mutex;
    Plan plans[static_cast<int>(FaultCall::kCount)];
};

Faults& faults() {
    static Faults* const table = new Faults;  // outlives every static destructor
    return *table;
}

void rearm(Faults& table) {
    bool armed = false;
    for (const Plan& plan : table.plans)
        armed = armed || plan.times > 0;
    detail::faultsArmed.store(armed, std::memory_order_relaxed);
}

} // namespace

void injectFault(FaultCall call, uint32_t skip, uint32_t times) {
    Faults& table = faults();
    std::lock_guard<std::mutex> guard(table.mutex);
    Plan& plan = table.plans[static_cast<int>(call)];
    plan.skip = skip;
    plan.times = times;
    rearm(table);
}

void clearFaults() {
    Faults& table = faults();
    std::lock_guard<std::mutex> guard(table.mutex);
    for (Plan& plan : table.plans)
        plan = Plan{};
    rearm(table);
}

uint32_t injectedFailures(FaultCall call) {
    Faults& table = faults();
    std::lock_guard<std::mutex> guard(table.mutex);
    return table.plans[static_cast<int>(call)].failed;
}

bool detail::takeFault(FaultCall call) {
    Faults& table = faults();
    std::lock_guard<std::mutex> guard(table.mutex);
    Plan& plan = table.plans[static_cast<int>(call)];
    if (plan.times == 0)
        return false;
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    --plan.times;
    ++plan.failed;
    rearm(table);
    setLastError(kErrorInjectedFault);
    return true;
}

} // namespace wqim::platform
