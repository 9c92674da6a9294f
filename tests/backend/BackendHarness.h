// What the bridge tests share: a backend library installed into the WQBox
// folder, the test backend's control exports, a host progress callback that
// records notifications, request records, and a fixture of them all.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Files.h"
#include "MachineFolders.h"
#include "wqim.h"

namespace wqim::test {

// The library copied into the WQBox folder under the backend's file name;
// removed again with the object (after the library has been released).
class InstalledBackend {
public:
    InstalledBackend(const MachineFolders& folders, const std::filesystem::path& library);
    ~InstalledBackend();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The control exports of tests/backends/TestBackend.cpp, reached through a
// handle of the test's own on the installed file (the same module WQIM loads).
class TestBackendControl {
public:
    explicit TestBackendControl(const std::filesystem::path& installed);
    ~TestBackendControl();
    // Result of every later call, answer stored into result slots, flag of
    // wqpimAreUpdatesEnabled; clears the journal.
    void configure(int32_t result, void* answer = nullptr, uint8_t enabled = 0);
    std::vector<std::string> journal() const;
    // Later long operations report from a worker of their session until it
    // ends, then once more ("last"); join: the session's end waits for them.
    void useWorkers(bool join);
    // Threads that log through the last session's callback without pause
    // until stopWorkers, also once their session has ended.
    void logFromThreads(int32_t threads);
    // Ends every worker and logger and waits for it; also done when the
    // object goes.
    void stopWorkers();

private:
    void* library_ = nullptr;
    void (*configure_)(int32_t, void*, uint8_t) = nullptr;
    const char* (*journal_)() = nullptr;
    void (*useWorkers_)(int32_t) = nullptr;
    void (*stopWorkers_)() = nullptr;
    void (*logFromThreads_)(int32_t) = nullptr;
};

// A pointer as the test backend's journal writes it.
std::string pointerText(const void* pointer);

struct Notification {
    int32_t kind;
    int32_t errorCode;
    uint8_t finalFlag;
    float overallProgress;
    std::u16string messageXml;
    bool hasSummaryPath;
    bool hasMessageText;
    std::u16string messageText;
    std::thread::id thread;
};

// The host's progress callback; one recorder at a time.
class NotificationRecorder {
public:
    NotificationRecorder();
    ~NotificationRecorder();
    static HostProgressCallback callback();
    std::vector<Notification> all() const;
    // Waits until count final notifications have arrived; false on timeout.
    bool waitForFinals(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20)) const;
    bool waitForAny(std::chrono::seconds timeout = std::chrono::seconds(20)) const;

private:
    static int WQIM_CDECL record(const HostProgressNotification* notification);
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Notification> notes_;
};

// A HostRequestRecord with texts of its own.
class Request {
public:
    Request(const std::u16string& name, std::optional<std::u16string> data = std::nullopt);
    Request(const Request&) = delete;  // the record points into its own texts
    Request& operator=(const Request&) = delete;
    const HostRequestRecord* get() const { return &record_; }

private:
    std::u16string name_;
    std::optional<std::u16string> data_;
    HostRequestRecord record_{};
};

std::u16string fromWide(const void* text);

// The machine's "Install.log", and how many of its records carry message.
std::filesystem::path installLogPath(const MachineFolders& folders);
int countRecords(const std::filesystem::path& log, const std::string& message);
extern const char kStartBanner[];
extern const char kEndBanner[];

// A fresh machine with the library installed as its backend, and a host
// whose progress callback records; the workflow ends with the test.
class BackendFixture : public ::testing::Test {
protected:
    explicit BackendFixture(const char* library) : installed{folders, builtFile(library)} {}
    void TearDown() override { ssim_endWorkflow(); }

    MachineFolders folders;
    InstalledBackend installed;
    NotificationRecorder notes;
    HostCallbackRecord host{NotificationRecorder::callback()};
};

} // namespace wqim::test
