/*
 * Pins down how targets are registered by channel and how a record reaches them. Adding a target
 * opens it and files it under the name it has at that moment; dispatch writes a record to the
 * targets of the matching channel; removal goes by the target's current name and closes the target
 * when its last registration ends. The targets count these calls and keep their records, which is
 * where the tests read the outcome. Only the last test uses the process-wide instance; the others
 * make a registry of their own.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <set>
#include <thread>
#include <vector>

#include "RecordingTarget.h"
#include "logging/LoggerRegistry.h"

namespace mira {
namespace {

using test::Record;
using test::RecordingTarget;

const RecordColumns kColumns{u"1", u"S", u"M", u"C"};

void dispatchInfo(LoggerRegistry& registry, const char16_t* channel, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    // The temporary record points at args and lives until dispatch returns, so va_end may come
    // only after the targets have been written.
    registry.dispatch(channel, LogRecord(kLevelInfo, kColumns, RecordText<char16_t>{u"", u"", format, &args}));
    va_end(args);
}

void dispatchInfoNarrow(LoggerRegistry& registry, const char16_t* channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    registry.dispatch(channel, LogRecord(kLevelInfo, kColumns, RecordText<char>{"", "", format, &args}));
    va_end(args);
}

TEST(LoggerRegistryTest, TargetThatFailsToOpenIsNotRegistered) {
    LoggerRegistry registry;
    RecordingTarget target(u"Ch");
    target.openResult = false;
    EXPECT_FALSE(registry.addTarget(&target));
    EXPECT_FALSE(registry.addTarget(nullptr));
    // open() was called and answered false, so nothing is counted as registered and the record
    // below finds no target.
    EXPECT_EQ(target.registrations(), 0);
    dispatchInfo(registry, u"Ch", u"n");
    EXPECT_TRUE(target.records().empty());
    // Not registered, and no channel of its name: nothing to do.
    EXPECT_TRUE(registry.removeTarget(&target));
    // A target that never got in is not closed on removal either.
    EXPECT_EQ(target.closes, 0);
}

TEST(LoggerRegistryTest, AddingTwiceOpensTwiceAndRegistersOnce) {
    LoggerRegistry registry;
    RecordingTarget target(u"Ch");
    EXPECT_TRUE(registry.addTarget(&target));
    // The second call opens the target again but finds it already filed under "Ch", so one record
    // arrives below, not two.
    EXPECT_TRUE(registry.addTarget(&target));
    EXPECT_EQ(target.opens, 2);
    EXPECT_EQ(target.registrations(), 1);
    dispatchInfo(registry, u"Ch", u"n");
    EXPECT_EQ(target.records().size(), 1u);
}

TEST(LoggerRegistryTest, TargetsOfAChannelGetEveryRecordInTheOrderAdded) {
    LoggerRegistry registry;
    // One journal for three targets shows the order across them, which separate lists could not.
    // It is declared first because the targets keep a pointer to it.
    std::vector<Record> journal;
    RecordingTarget file(u"WQSetup", &journal);
    RecordingTarget console(u"WQSetup", &journal);
    RecordingTarget other(u"wqsetup", &journal);  // channels differ by letter case
    ASSERT_TRUE(registry.addTarget(&file));
    ASSERT_TRUE(registry.addTarget(&console));
    ASSERT_TRUE(registry.addTarget(&other));

    // Each target reads the arguments from their start.
    dispatchInfo(registry, u"WQSetup", u"%s %d", u"wide", 1);
    dispatchInfoNarrow(registry, u"WQSetup", "%s %d", "narrow", 2);
    // Two records times the two targets on "WQSetup" make four entries; the target on "wqsetup"
    // adds none.
    ASSERT_EQ(journal.size(), 4u);
    const RecordingTarget* order[] = {&file, &console, &file, &console};
    // Both targets expand the same argument list, so a list used up by the first would spoil the
    // second "wide 1".
    const std::u16string messages[] = {u"wide 1", u"wide 1", u"narrow 2", u"narrow 2"};
    for (std::size_t i = 0; i < journal.size(); ++i) {
        EXPECT_EQ(journal[i].target, order[i]) << i;
        EXPECT_EQ(journal[i].message, messages[i]) << i;
        EXPECT_EQ(journal[i].narrow, i >= 2) << i;
        EXPECT_EQ(journal[i].timeMs, 0u);
        EXPECT_TRUE(journal[i].lock);
    }
    EXPECT_EQ(journal[0].process, u"1");
    EXPECT_EQ(journal[0].component, u"C");
}

TEST(LoggerRegistryTest, RemovingTheLastTargetClosesItAndDropsTheChannel) {
    LoggerRegistry registry;
    RecordingTarget first(u"Ch");
    RecordingTarget second(u"Ch");
    ASSERT_TRUE(registry.addTarget(&first));
    ASSERT_TRUE(registry.addTarget(&second));

    EXPECT_TRUE(registry.removeTarget(&first));
    EXPECT_EQ(first.closes, 1);
    EXPECT_EQ(first.registrations(), 0);
    // False here, yet true when the second target is removed twice below: a missing channel counts
    // as nothing to do, while a channel that exists without the target counts as a failure.
    EXPECT_FALSE(registry.removeTarget(&first));  // the channel lives on without it
    dispatchInfo(registry, u"Ch", u"n");
    EXPECT_TRUE(first.records().empty());
    EXPECT_EQ(second.records().size(), 1u);

    EXPECT_TRUE(registry.removeTarget(&second));
    dispatchInfo(registry, u"Ch", u"n");
    EXPECT_EQ(second.records().size(), 1u);
    EXPECT_TRUE(registry.removeTarget(&second));  // no channel any more
    // The repeated removal found no channel and did not close the target again.
    EXPECT_EQ(second.closes, 1);
    EXPECT_FALSE(registry.removeTarget(nullptr));
}

TEST(LoggerRegistryTest, FailedCloseIsReportedAndTheTargetStillLeaves) {
    LoggerRegistry registry;
    // Keeps the channel alive, so the dispatch below has a list to go through and shows that only
    // the other target has left it.
    RecordingTarget stays(u"Ch");
    RecordingTarget target(u"Ch");
    target.closeResult = false;
    ASSERT_TRUE(registry.addTarget(&stays));
    ASSERT_TRUE(registry.addTarget(&target));
    // False reports the failed close(), not a target still in place; a caller must not take it as
    // a reason to go on using the registration.
    EXPECT_FALSE(registry.removeTarget(&target));
    dispatchInfo(registry, u"Ch", u"n");
    EXPECT_TRUE(target.records().empty());
    EXPECT_EQ(stays.records().size(), 1u);
}

TEST(LoggerRegistryTest, TargetIsClosedOnlyWhenItsLastRegistrationEnds) {
    LoggerRegistry registry;
    RecordingTarget target(u"A");
    ASSERT_TRUE(registry.addTarget(&target));
    // Renaming does not move the registration under "A"; the next add files the same target under
    // "B" as well.
    target.setName(u"B");
    ASSERT_TRUE(registry.addTarget(&target));
    EXPECT_EQ(target.registrations(), 2);

    EXPECT_TRUE(registry.removeTarget(&target));  // from "B"
    // One registration is left, so the target has to stay open for the records of "A".
    EXPECT_EQ(target.closes, 0);
    dispatchInfo(registry, u"A", u"n");
    EXPECT_EQ(target.records().size(), 1u);

    // Removal looks under the current name. Left at "B", whose channel is gone, it would answer
    // true without closing anything.
    target.setName(u"A");
    EXPECT_TRUE(registry.removeTarget(&target));
    EXPECT_EQ(target.closes, 1);
    EXPECT_EQ(target.registrations(), 0);
}

TEST(LoggerRegistryTest, DispatchWithoutAChannelOrTargetsDoesNothing) {
    LoggerRegistry registry;
    RecordingTarget target(u"Ch");
    // A target on another channel shows that records without a matching channel do not stray to
    // it.
    ASSERT_TRUE(registry.addTarget(&target));
    dispatchInfo(registry, nullptr, u"n");
    dispatchInfo(registry, u"Never", u"n");
    registry.dispatch(u"Never", LogRecord(kLevelInfo, {}, RecordText<char>{"", "", "n", nullptr}));
    EXPECT_TRUE(target.records().empty());
}

TEST(LoggerRegistryTest, InstanceIsCreatedOnceForAllThreads) {
    // Sized up front, so each thread writes an element of its own without a lock and no growth
    // moves the elements. They are read only after the joins.
    std::vector<LoggerRegistry*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &LoggerRegistry::instance(); });
    for (std::thread& t : threads)
        t.join();
    // Eight equal pointers collapse into one set entry; a second instance would make it two.
    EXPECT_EQ(std::set<LoggerRegistry*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0], &LoggerRegistry::instance());
}

} // namespace
} // namespace mira
