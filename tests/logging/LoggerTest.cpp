/*
 * Calls the operations of a Logger in narrow and wide form and checks the record that arrives at a
 * recording target. An operation supplies the level, tags and message, the logger's public fields
 * supply the columns and the channel, and the process-wide registry passes the record on to the
 * targets of that channel. Because the registry outlives each test, the fixture adds its target
 * beforehand and removes it afterwards. Calls that lack a required pointer must leave no record.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RecordingTarget.h"
#include "logging/Logger.h"

namespace mira {
namespace {

using test::Record;
using test::RecordingTarget;

// Typed null pointers pick the narrow or the wide overload; a bare nullptr would fit both and not
// compile.
const char* const kNoText = nullptr;
const char16_t* const kNoWide = nullptr;

class LoggerTest : public ::testing::Test {
protected:
    // The fields can be set after construction because the logger reads them at each call. If
    // adding the target fails, the ASSERT keeps the test body from running.
    void SetUp() override {
        logger.channel = u"LoggerTest";
        logger.process = u"812";
        logger.component = u"Field";
        ASSERT_TRUE(LoggerRegistry::instance().addTarget(&target));
    }
    // The target dies with the fixture, so it has to leave the registry first, or the registry
    // would keep a pointer to a destroyed object. The result also covers the target's close().
    void TearDown() override { EXPECT_TRUE(LoggerRegistry::instance().removeTarget(&target)); }

    // Its name has to equal logger.channel. A new logger starts on "WQSetup", so without the
    // assignment in SetUp its records would miss this target.
    RecordingTarget target{u"LoggerTest"};
    Logger logger{u"WQSetup"};
};

TEST(LoggerConstructionTest, StartsOnTheProcessRegistryWithTheSetupChannel) {
    Logger logger(u"WQSetup");
    // Compares addresses: the logger has to refer to the shared registry itself, not to a copy.
    EXPECT_EQ(&logger.registry, &LoggerRegistry::instance());
    EXPECT_EQ(logger.process, u"");
    // The constructor's text is expected as both source and module, while process and component
    // stay empty until the owner sets them.
    EXPECT_EQ(logger.source, u"WQSetup");
    EXPECT_EQ(logger.module, u"WQSetup");
    EXPECT_EQ(logger.component, u"");
    EXPECT_EQ(logger.channel, u"WQSetup");
}

// One row of the table: a call to make and the record it must leave. The text in call names the
// row when a check fails.
struct WrittenCase {
    const char* call;
    std::function<void(Logger&)> run;
    LogLevel level;
    std::u16string component, tag1, tag2, message;
    // Tells which overload ran; the message cannot, as it is recorded in UTF-16 either way.
    bool narrow;
    // True for the variadic calls even without a value after the format, since they still pass a
    // list; false where logV is handed a null one.
    bool hadArguments;
};

TEST_F(LoggerTest, EachOperationWritesOneRecordWithItsLevelTagsAndComponent) {
    // With a list the format is expanded even if no values follow, so "100%%" becomes "100%";
    // without one, "50% %s" stays as written. In a wide format %s takes wide text and %S narrow
    // text. Levels between the named ones, 35 and 25, arrive unchanged, and a null tag given to
    // warn or log arrives as empty text.
    const WrittenCase cases[] = {
        {"trace", [](Logger& l) { l.trace("n %d", 7); }, kLevelTrace, u"Field", u"", u"", u"n 7", true, true},
        {"trace wide", [](Logger& l) { l.trace(u"n %d", 7); }, kLevelTrace, u"Field", u"", u"", u"n 7", false, true},
        {"debug", [](Logger& l) { l.debug("n %d", 7); }, kLevelDebug, u"Field", u"", u"", u"n 7", true, true},
        {"debug wide", [](Logger& l) { l.debug(u"n %d", 7); }, kLevelDebug, u"Field", u"", u"", u"n 7", false, true},
        {"info", [](Logger& l) { l.info("n %d", 7); }, kLevelInfo, u"Field", u"", u"", u"n 7", true, true},
        {"info wide", [](Logger& l) { l.info(u"n %d", 7); }, kLevelInfo, u"Field", u"", u"", u"n 7", false, true},
        {"info without arguments still formats", [](Logger& l) { l.info(u"100%%"); }, kLevelInfo, u"Field", u"",
         u"", u"100%", false, true},
        {"info %s wide text", [](Logger& l) { l.info(u"%s", u"text"); }, kLevelInfo, u"Field", u"", u"", u"text",
         false, true},
        {"info %S narrow text", [](Logger& l) { l.info(u"%S", "text"); }, kLevelInfo, u"Field", u"", u"", u"text",
         false, true},
        {"warn", [](Logger& l) { l.warn("T1", "n"); }, kLevelWarn, u"Field", u"T1", u"", u"n", true, true},
        {"warn null tag", [](Logger& l) { l.warn(kNoText, "n"); }, kLevelWarn, u"Field", u"", u"", u"n", true, true},
        {"warn wide null tag", [](Logger& l) { l.warn(kNoWide, u"n"); }, kLevelWarn, u"Field", u"", u"", u"n", false,
         true},
        {"error", [](Logger& l) { l.error("T1", "n"); }, kLevelError, u"Field", u"T1", u"", u"n", true, true},
        {"error wide", [](Logger& l) { l.error(u"T1", u"n"); }, kLevelError, u"Field", u"T1", u"", u"n", false, true},
        {"fatal", [](Logger& l) { l.fatal("T1", "n"); }, kLevelFatal, u"Field", u"T1", u"", u"n", true, true},
        {"fatal wide", [](Logger& l) { l.fatal(u"T1", u"n"); }, kLevelFatal, u"Field", u"T1", u"", u"n", false, true},
        {"log", [](Logger& l) { l.log(35, "A", "B", "n"); }, 35, u"Field", u"A", u"B", u"n", true, true},
        {"log null tags", [](Logger& l) { l.log(25, kNoWide, kNoWide, u"n"); }, 25, u"Field", u"", u"", u"n", false,
         true},
        {"logV without a list", [](Logger& l) { l.logV(kLevelInfo, u"A", u"B", u"50% %s", nullptr); }, kLevelInfo,
         u"Field", u"A", u"B", u"50% %s", false, false},
        {"logV narrow without a list", [](Logger& l) { l.logV(kLevelInfo, "A", "B", "50% %s", nullptr); },
         kLevelInfo, u"Field", u"A", u"B", u"50% %s", true, false},
        {"traceFor", [](Logger& l) { l.traceFor("C", "n"); }, kLevelTrace, u"C", u"", u"", u"n", true, true},
        {"traceFor wide", [](Logger& l) { l.traceFor(u"C", u"n"); }, kLevelTrace, u"C", u"", u"", u"n", false, true},
        {"debugFor", [](Logger& l) { l.debugFor("C", "n %s", "x"); }, kLevelDebug, u"C", u"", u"", u"n x", true,
         true},
        {"debugFor wide", [](Logger& l) { l.debugFor(u"C", u"n"); }, kLevelDebug, u"C", u"", u"", u"n", false, true},
        {"infoFor converts its component",
         [](Logger& l) { l.infoFor("Kompon\xC3\xA9nt", "n"); }, kLevelInfo, u"Kompon\u00E9nt", u"", u"", u"n", true,
         true},
        {"infoFor wide", [](Logger& l) { l.infoFor(u"C", u"n"); }, kLevelInfo, u"C", u"", u"", u"n", false, true},
        {"warnFor", [](Logger& l) { l.warnFor("C", "T1", "n"); }, kLevelWarn, u"C", u"T1", u"", u"n", true, true},
        {"warnFor wide", [](Logger& l) { l.warnFor(u"C", u"T1", u"n %d", 3); }, kLevelWarn, u"C", u"T1", u"",
         u"n 3", false, true},
        {"errorFor", [](Logger& l) { l.errorFor("C", "T1", "n"); }, kLevelError, u"C", u"T1", u"", u"n", true, true},
        {"errorFor wide", [](Logger& l) { l.errorFor(u"C", u"T1", u"n"); }, kLevelError, u"C", u"T1", u"", u"n",
         false, true},
        {"fatalFor", [](Logger& l) { l.fatalFor("C", "T1", "n"); }, kLevelFatal, u"C", u"T1", u"", u"n", true, true},
        {"fatalFor wide", [](Logger& l) { l.fatalFor(u"C", u"T1", u"n"); }, kLevelFatal, u"C", u"T1", u"", u"n",
         false, true},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.call);
        // The rows share one target. Without clearing, the count would be 2 from the second row on
        // and the first entry would still belong to the first row.
        target.records().clear();
        c.run(logger);
        // Has to be an ASSERT, because the next line reads entry 0, which does not exist if the
        // call wrote nothing.
        ASSERT_EQ(target.records().size(), 1u);
        const Record& r = target.records()[0];
        EXPECT_EQ(r.level, c.level);
        EXPECT_EQ(r.narrow, c.narrow);
        EXPECT_EQ(r.process, u"812");
        EXPECT_EQ(r.source, u"WQSetup");
        EXPECT_EQ(r.module, u"WQSetup");
        EXPECT_EQ(r.component, c.component);
        EXPECT_EQ(r.tag1, c.tag1);
        EXPECT_EQ(r.tag2, c.tag2);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.hadArguments, c.hadArguments);
        EXPECT_EQ(r.timeMs, 0u);
        EXPECT_TRUE(r.lock);
    }
    // The calls ending in For have run with components of their own by now; none of them may have
    // changed the logger's field.
    EXPECT_EQ(logger.component, u"Field");
}

TEST_F(LoggerTest, MissingPointersCancelTheCall) {
    // The format is required throughout. The calls ending in For also need their component and,
    // for warn, error and fatal, their tag. That is stricter than plain warn, which writes a null
    // tag as empty text.
    const std::pair<const char*, std::function<void(Logger&)>> cases[] = {
        {"trace", [](Logger& l) { l.trace(kNoText); }},
        {"trace wide", [](Logger& l) { l.trace(kNoWide); }},
        {"debug", [](Logger& l) { l.debug(kNoText); }},
        {"info wide", [](Logger& l) { l.info(kNoWide); }},
        {"warn", [](Logger& l) { l.warn("T1", kNoText); }},
        {"error wide", [](Logger& l) { l.error(u"T1", kNoWide); }},
        {"fatal", [](Logger& l) { l.fatal("T1", kNoText); }},
        {"log", [](Logger& l) { l.log(kLevelInfo, "A", "B", kNoText); }},
        {"log wide", [](Logger& l) { l.log(kLevelInfo, u"A", u"B", kNoWide); }},
        {"traceFor without component", [](Logger& l) { l.traceFor(kNoText, "n"); }},
        {"debugFor wide without format", [](Logger& l) { l.debugFor(u"C", kNoWide); }},
        {"infoFor without component", [](Logger& l) { l.infoFor(kNoWide, u"n"); }},
        {"warnFor without tag", [](Logger& l) { l.warnFor("C", kNoText, "n"); }},
        {"warnFor wide without tag", [](Logger& l) { l.warnFor(u"C", kNoWide, u"n"); }},
        {"errorFor without tag", [](Logger& l) { l.errorFor(u"C", kNoWide, u"n"); }},
        {"errorFor without component", [](Logger& l) { l.errorFor(kNoText, "T1", "n"); }},
        {"fatalFor without format", [](Logger& l) { l.fatalFor("C", "T1", kNoText); }},
        {"fatalFor wide without tag", [](Logger& l) { l.fatalFor(u"C", kNoWide, u"n"); }},
    };
    for (const auto& [call, run] : cases) {
        SCOPED_TRACE(call);
        // Nothing is cleared between rows, so one stray record makes the later rows fail as well;
        // the first failing row is the one to look at.
        run(logger);
        EXPECT_TRUE(target.records().empty());
    }
}

TEST_F(LoggerTest, ComponentOfAForCallHoldsForThatRecordOnly) {
    // If traceFor changed the logger's field to pass its component on, the plain trace after it
    // would show "Once" too.
    logger.traceFor(u"Once", u"first");
    logger.trace(u"second");
    ASSERT_EQ(target.records().size(), 2u);
    EXPECT_EQ(target.records()[0].component, u"Once");
    EXPECT_EQ(target.records()[1].component, u"Field");
}

TEST_F(LoggerTest, OwnerChangesToTheColumnsShowInTheNextRecord) {
    logger.module = u"WQIM";
    logger.component = u"ApplicationContext";
    logger.info(u"n");
    // The channel is read at each call as well, so this record finds no target and the count stays
    // at one. TearDown still works, because removal goes by the target's name and not by the
    // logger's channel.
    logger.channel = u"Elsewhere";
    logger.info(u"dropped: no target on this channel");
    ASSERT_EQ(target.records().size(), 1u);
    EXPECT_EQ(target.records()[0].module, u"WQIM");
    EXPECT_EQ(target.records()[0].component, u"ApplicationContext");
}

} // namespace
} // namespace mira
