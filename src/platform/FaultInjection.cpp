/*
 * Holds one plan for each kind of platform call and decides, call by call, whether it succeeds,
 * fails or ends the process. Tests arm plans; faultDue reads faultsArmed first and enters
 * takeFault only when it is set. The mutex guards the plans, and the flag is recomputed whenever a
 * change could arm or exhaust one.
 */
#include "platform/FaultInjection.h"

#include <cstdlib>
#include <mutex>

#include "platform/Errors.h"

namespace wqim::platform {
namespace detail {
std::atomic<bool> faultsArmed{false};
} // namespace detail

namespace {

// What a process ended by injectDeath exits with.
constexpr int kDeathExitCode = 9;

struct Plan {
    uint32_t skip = 0;
    uint32_t times = 0;
    uint32_t failed = 0;
    bool death = false;  // the call ends the process instead of failing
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

// Called with the mutex held. A plan counts as armed by times alone, so a skip with zero times
// leaves the flag clear.
void rearm(Faults& table) {
    bool armed = false;
    for (const Plan& plan : table.plans)
        armed = armed || plan.times > 0;
    detail::faultsArmed.store(armed, std::memory_order_relaxed);
}

void arm(FaultCall call, uint32_t skip, uint32_t times, bool death) {
    Faults& table = faults();
    std::lock_guard<std::mutex> guard(table.mutex);
    // failed is left alone, so the count runs on across injections until clearFaults.
    Plan& plan = table.plans[static_cast<int>(call)];
    plan.skip = skip;
    plan.times = times;
    plan.death = death;
    rearm(table);
}

} // namespace

void injectFault(FaultCall call, uint32_t skip, uint32_t times) { arm(call, skip, times, false); }

void injectDeath(FaultCall call, uint32_t skip) { arm(call, skip, 1, true); }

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
    // The flag covers all kinds together, so calls without a plan of their own also get here.
    if (plan.times == 0)
        return false;
    // With skip 1 and times 2, the first call succeeds, the next two fail, and later ones succeed
    // again.
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    // _Exit runs no destructors or atexit handlers, much as a kill would.
    if (plan.death)
        std::_Exit(kDeathExitCode);
    --plan.times;
    ++plan.failed;
    rearm(table);
    setLastError(kErrorInjectedFault);
    return true;
}

} // namespace wqim::platform
