#include "host/ExportGate.h"

#include <mutex>

namespace wqim {
namespace {

thread_local bool insideLibrary = false;

// Never destroyed: a host thread may still call an export while the
// process ends.
std::mutex& gate() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

} // namespace

InsideLibrary::InsideLibrary() : outer_(insideLibrary) { insideLibrary = true; }
InsideLibrary::~InsideLibrary() { insideLibrary = outer_; }
bool InsideLibrary::onThisThread() { return insideLibrary; }

ExportTurn::ExportTurn() { gate().lock(); }
ExportTurn::~ExportTurn() { gate().unlock(); }

} // namespace wqim
