#include "platform/Wakeup.h"

#include <windows.h>

namespace wqim::platform {

struct Wakeup::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE woken = CONDITION_VARIABLE_INIT;
};

Wakeup::Wakeup() : state_(new State) {}
Wakeup::~Wakeup() { delete state_; }

void Wakeup::lock() { AcquireSRWLockExclusive(&state_->lock); }
void Wakeup::unlock() { ReleaseSRWLockExclusive(&state_->lock); }
void Wakeup::sleep() { SleepConditionVariableSRW(&state_->woken, &state_->lock, INFINITE, 0); }

void Wakeup::wakeAll() {
    AcquireSRWLockExclusive(&state_->lock);
    ReleaseSRWLockExclusive(&state_->lock);
    WakeAllConditionVariable(&state_->woken);
}

} // namespace wqim::platform
