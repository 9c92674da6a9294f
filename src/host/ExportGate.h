// The exports take turns: a host may call them from any number of threads,
// and each runs alone. Progress events do not pass the gate, so an export
// that waits on the backend never waits on its progress.
//
// A thread that is already inside the library (in an export, or in a
// progress event, whose callbacks may call back) is refused at once: it
// would otherwise wait for itself, or end the context it is running on.
#pragma once
#include <cstdint>

#include "wqim.h"

namespace wqim {

// Marks the calling thread as inside the library for one scope.
class InsideLibrary {
public:
    InsideLibrary();
    ~InsideLibrary();
    InsideLibrary(const InsideLibrary&) = delete;
    InsideLibrary& operator=(const InsideLibrary&) = delete;

    static bool onThisThread();

private:
    const bool outer_;
};

// Holds the gate for one export, the thread marked inside the library.
class ExportTurn {
public:
    ExportTurn();
    ~ExportTurn();
    ExportTurn(const ExportTurn&) = delete;
    ExportTurn& operator=(const ExportTurn&) = delete;

private:
    InsideLibrary inside_;
};

// body's result in its turn; 1 when called from inside the library or when
// body throws.
template <typename Body>
int32_t runExport(Body&& body) noexcept {
    if (InsideLibrary::onThisThread())
        return WQIM_RESULT_REFUSED;
    try {
        const ExportTurn turn;
        return body();
    } catch (...) {
        return WQIM_RESULT_REFUSED;
    }
}

} // namespace wqim
