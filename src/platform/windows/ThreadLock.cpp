/*
 * A lock between threads of one process, on a critical section: its holder may enter again, and
 * each enter needs its own leave.
 */
#include "platform/ThreadLock.h"

#include <windows.h>

namespace wqim::platform {

struct ThreadLock::State {
    CRITICAL_SECTION section;
};

ThreadLock::ThreadLock() : state_(new State) { InitializeCriticalSectionAndSpinCount(&state_->section, 4000); }

ThreadLock::~ThreadLock() {
    DeleteCriticalSection(&state_->section);
    delete state_;
}

void ThreadLock::enter() { EnterCriticalSection(&state_->section); }

void ThreadLock::leave() { LeaveCriticalSection(&state_->section); }

} // namespace wqim::platform
