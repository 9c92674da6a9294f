// The records of many threads written together: each call returns once its
// record is in the file, every record once, each thread's in its order,
// the debugger sink beside the file in the file's order, and nothing a
// call returned from is lost when the process is killed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "MachineFolders.h"
#include "SharedMapping.h"
#include "logfiles/CommitQueue.h"
#include "logfiles/DebuggerOutputTarget.h"
#include "logfiles/FileTarget.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using wqim::test::u16;

constexpr int kThreads = 8;

std::u16string recordText(int thread, int record) {
    return wqim::unicode::utf8ToUtf16("t" + std::to_string(thread) + " r" + std::to_string(record));
}

void writeRecord(FileTarget& target, int thread, int record) {
    const std::u16string text = recordText(thread, record);
    target.write(LogRecord(kLevelInfo, {u"1", u"S", u"M", u"C"}, RecordText<char16_t>{u"", u"", text.c_str(), nullptr}));
}

// The thread and record numbers of a line that ends in "t<T> r<R>"; false
// for any other line.
bool parse(const std::string& line, int& thread, int& record) {
    const std::size_t at = line.rfind(" | t");
    return at != std::string::npos && std::sscanf(line.c_str() + at, " | t%d r%d", &thread, &record) == 2 &&
           line.compare(at + 3, std::string::npos, "t" + std::to_string(thread) + " r" + std::to_string(record)) == 0;
}

std::mutex outputMutex;
std::vector<std::u16string> debuggerLines;
void catchOutput(const char16_t* text) {
    const std::lock_guard<std::mutex> guard(outputMutex);
    if (std::u16string(text) != u"\n")
        debuggerLines.push_back(text);
}

TEST(GroupCommitTest, ManyThreadsWriteEveryRecordOnceInTheirOrder) {
    constexpr int kRecords = 2000;
    wqim::test::TempFolder folder;
    const fs::path path = folder.path() / fs::path(wqim::test::uniqueLogName(u"wqim-group"));
    DebuggerOutputTarget::setOutput(&catchOutput);
    debuggerLines.clear();
    DebuggerOutputTarget debugger;
    ASSERT_TRUE(debugger.open());
    FileTarget target;
    target.mirrorTo(&debugger);
    target.useFile(u16(path));
    ASSERT_TRUE(target.open());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&target, t] {
            for (int r = 0; r < kRecords; ++r)
                writeRecord(target, t, r);
        });
    for (std::thread& thread : threads)
        thread.join();
    target.close();
    DebuggerOutputTarget::setOutput(nullptr);

    const std::vector<std::string> lines = wqim::test::utf16Lines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kRecords));
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int t = -1, r = -1;
        ASSERT_TRUE(parse(line, t, r) && t >= 0 && t < kThreads) << line;
        ASSERT_EQ(r, next[t]++) << "thread " << t << " out of its order";
    }
    ASSERT_EQ(debuggerLines.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(wqim::unicode::utf16ToUtf8(debuggerLines[i]), lines[i]) << "the debugger's order is the file's, line " << i;
}

// Turns that now and then take long (a rotation, a lock held elsewhere)
// send the waiting threads to sleep: each is woken when its record is
// through, or when the turn is handed to it, and nothing is written twice
// or left behind. A lost wake-up hangs the test.
TEST(GroupCommitTest, SleepingWaitersAreWokenForTheirTurn) {
    constexpr int kRecords = 1000;
    CommitQueue queue;
    std::vector<std::vector<int>> written(kThreads);  // touched by the one turn at a time
    int turns = 0;
    auto turn = [&](CommitQueue::Batch& batch) {
        if (++turns % 20 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        for (CommitQueue::Entry* entry : batch) {
            const LogRecord& record = *entry->record;
            written[record.level() - 1].push_back(static_cast<int>(record.timeMs()));
            entry->written = true;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 1; r <= kRecords; ++r) {
                // The level tells the thread, the time the record.
                const LogRecord record(t + 1, {}, RecordText<char16_t>{nullptr, nullptr, u"", nullptr},
                                       static_cast<uint64_t>(r));
                CommitQueue::Entry entry(&record);
                queue.commit(entry, turn);
                ASSERT_TRUE(entry.written);
                if (r % 97 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(written[t].size(), static_cast<std::size_t>(kRecords)) << t;
        for (int r = 0; r < kRecords; ++r)
            ASSERT_EQ(written[t][r], r + 1) << t;
    }
}

// What a child's threads have seen returned: the next record of each.
struct Returned {
    std::atomic<int> next[kThreads];
};

const char kKilledChild[] = "GroupCommitChild.DISABLED_WriteUntilKilled";
const char kKilledVariable[] = "WQIM_GROUP_COMMIT_CHILD";

// Run in a child: the variable holds the folder of the log and the mapping.
TEST(GroupCommitChild, DISABLED_WriteUntilKilled) {
    const char* folderText = std::getenv(kKilledVariable);
    ASSERT_NE(folderText, nullptr);
    const fs::path folder = fs::u8path(folderText);
    wqim::test::SharedMapping mapping(folder / "returned", sizeof(Returned));
    ASSERT_NE(mapping.data(), nullptr);
    auto* returned = static_cast<Returned*>(mapping.data());
    FileTarget target;
    target.useFile(u16(folder / "Group.log"));
    ASSERT_TRUE(target.open());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0;; ++r) {
                writeRecord(target, t, r);
                returned->next[t].store(r + 1, std::memory_order_release);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

TEST(GroupCommitTest, CallsThatReturnedAreInTheFileWhenTheProcessIsKilled) {
    constexpr int kAtLeast = 300;
    wqim::test::TempFolder folder;
    wqim::test::SharedMapping mapping(folder.path() / "returned", sizeof(Returned));
    ASSERT_NE(mapping.data(), nullptr);
    auto* returned = static_cast<Returned*>(mapping.data());
    wqim::test::ChildProcess child(kKilledChild, kKilledVariable, folder.path().u8string());
    ASSERT_TRUE(child.started());
    // Not a time limit on the writing: a child that never writes would
    // keep the test waiting for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto enough = [&] {
        for (int t = 0; t < kThreads; ++t)
            if (returned->next[t].load(std::memory_order_acquire) < kAtLeast)
                return false;
        return true;
    };
    while (!enough() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(enough()) << "the child does not write";
    child.kill();

    std::vector<int> inFile(kThreads, 0);
    for (const std::string& line : wqim::test::utf16Lines(folder.path() / "Group.log")) {
        int t = -1, r = -1;
        if (!parse(line, t, r) || t < 0 || t >= kThreads)
            continue;  // cut off by the kill, at the end
        EXPECT_EQ(r, inFile[t]) << "thread " << t << ": each record once, in order";
        inFile[t] = r + 1;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_GE(inFile[t], returned->next[t].load()) << "thread " << t << " returned from records not in the file";
}

} // namespace
} // namespace mira
