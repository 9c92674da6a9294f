/*
 * Installs a backend library for a test, steers it through its control exports and gathers what it
 * reports. The bridge and the control object open the same installed file, so configure sets what
 * the bridge's next calls get, and journal reads what they left behind. Notifications reach the
 * test through a static callback that finds the active recorder, stores a copy under its mutex and
 * wakes the waiting thread. The library has to be installed before a control object is built on
 * its path.
 */
#include "BackendHarness.h"

#include <sstream>
#include <system_error>

#include "LogText.h"
#include "platform/DynamicLibrary.h"
#include "util/HostText.h"

namespace fs = std::filesystem;

namespace wqim::test {

InstalledBackend::InstalledBackend(const MachineFolders& folders, const fs::path& library)
    : path_(folders.backendFolder() / fs::path(std::u16string(platform::backendLibraryFileName()))) {
    // A fresh machine may have no backend folder yet. Both file calls throw on failure, so no test
    // runs against a library that was not copied.
    fs::create_directories(path_.parent_path());
    fs::copy_file(library, path_, fs::copy_options::overwrite_existing);
}

InstalledBackend::~InstalledBackend() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove(path_, ignored);
}

TestBackendControl::TestBackendControl(const fs::path& installed) {
    library_ = platform::loadLibrary(installed.u16string()).handle;
    // After a failed load the function pointers keep their null defaults, and configure and the
    // worker calls do nothing.
    if (!library_)
        return;
    configure_ = reinterpret_cast<void (*)(int32_t, void*, uint8_t)>(
        platform::findSymbol(library_, "testBackendConfigure"));
    journal_ = reinterpret_cast<const char* (*)()>(platform::findSymbol(library_, "testBackendJournal"));
    useWorkers_ = reinterpret_cast<void (*)(int32_t)>(platform::findSymbol(library_, "testBackendUseWorkers"));
    stopWorkers_ = reinterpret_cast<void (*)()>(platform::findSymbol(library_, "testBackendStopWorkers"));
    logFromThreads_ =
        reinterpret_cast<void (*)(int32_t)>(platform::findSymbol(library_, "testBackendLogFromThreads"));
}

TestBackendControl::~TestBackendControl() {
    // The threads run code of the library, so they have to end before the handle on it is
    // released.
    stopWorkers();
    if (library_)
        platform::freeLibrary(library_);
}

void TestBackendControl::useWorkers(bool join) {
    if (useWorkers_)
        useWorkers_(join ? 1 : 0);
}

void TestBackendControl::logFromThreads(int32_t threads) {
    if (logFromThreads_)
        logFromThreads_(threads);
}

void TestBackendControl::stopWorkers() {
    if (stopWorkers_)
        stopWorkers_();
}

void TestBackendControl::configure(int32_t result, void* answer, uint8_t enabled) {
    if (configure_)
        configure_(result, answer, enabled);
}

std::vector<std::string> TestBackendControl::journal() const {
    std::vector<std::string> lines;
    // A line instead of an empty list, so that a test expecting an empty journal fails when the
    // export was not found.
    if (!journal_)
        return {"(test backend not loaded)"};
    std::istringstream text(journal_());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::string pointerText(const void* pointer) {
    return pointer ? std::to_string(reinterpret_cast<uintptr_t>(pointer)) : "null";
}

namespace {
// The callback receives nothing but the notification, so this pointer is its way to the recorder.
NotificationRecorder* activeRecorder = nullptr;
}

NotificationRecorder::NotificationRecorder() { activeRecorder = this; }

NotificationRecorder::~NotificationRecorder() {
    // A recorder built later may have taken over; its registration stays.
    if (activeRecorder == this)
        activeRecorder = nullptr;
}

HostProgressCallback NotificationRecorder::callback() { return &NotificationRecorder::record; }

int WQIM_CDECL NotificationRecorder::record(const HostProgressNotification* n) {
    NotificationRecorder* recorder = activeRecorder;
    if (!recorder || !n)
        return 0;
    // The texts are copied, so the notes do not depend on the caller's buffers after the return.
    // finalFlag counts for the final kind alone and is stored as 0 for others.
    Notification note{n->kind,
                      n->errorCode,
                      n->kind == WQIM_PROGRESS_KIND_FINAL ? n->finalFlag : uint8_t{0},
                      n->overallProgress,
                      fromWide(n->messageXml),
                      n->summaryPath != nullptr,
                      n->messageText != nullptr,
                      fromWide(n->messageText),
                      std::this_thread::get_id()};
    {
        std::lock_guard<std::mutex> lock(recorder->mutex_);
        recorder->notes_.push_back(std::move(note));
    }
    recorder->arrived_.notify_all();
    return 0;
}

std::vector<Notification> NotificationRecorder::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

bool NotificationRecorder::waitForFinals(std::size_t count, std::chrono::seconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs over the whole list, so finals that arrived before the call count too; on
    // timeout its last value is the result.
    return arrived_.wait_for(lock, timeout, [&] {
        std::size_t finals = 0;
        for (const Notification& note : notes_)
            finals += note.kind == WQIM_PROGRESS_KIND_FINAL;
        return finals >= count;
    });
}

bool NotificationRecorder::waitForAny(std::chrono::seconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return !notes_.empty(); });
}

Request::Request(const std::u16string& name, std::optional<std::u16string> data)
    : name_(name), data_(std::move(data)) {
    // The record points into the members, not the parameters, and so stays valid as long as this
    // object; absent data becomes null.
    record_.name = hostText(name_);
    record_.data = data_ ? hostText(*data_) : nullptr;
}

std::u16string fromWide(const void* text) {
    return text ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string();
}

fs::path installLogPath(const MachineFolders& folders) {
    return folders.programFilesCommon() / "Norvane" / "Installers" / "Install.log";
}

int countRecords(const fs::path& log, const std::string& message) {
    int count = 0;
    // The whole message has to match; a record that merely contains it adds nothing.
    for (const std::string& line : readLogText(log).lines)
        count += recordMessage(line) == message;
    return count;
}

const char kStartBanner[] = "************************* START Norvane Setup *************************";
const char kEndBanner[] = "*************************  END Norvane Setup  *************************";

} // namespace wqim::test
